/*
 * Puts the layer's dialogs, boxes, choosers, cursor and event waiting on Qt widgets. A native
 * dialog enters its widget in a map keyed by the dialog, and WidgetOf reads that map to find the
 * parent for child dialogs and boxes. Window menu commands travel back through the layer's message
 * queue instead of calling the dialog. The QApplication has to exist before the backend is built,
 * because the constructor takes the thread's event dispatcher and sets the application icon.
 */
#include "platform/qt/QtBackend.h"

#include "platform/MessageQueue.h"
#include "platform/qt/QtDialogWidget.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>

// Q_INIT_RESOURCE declares a function where it is used and so cannot stand inside a namespace. It
// registers the resources even when they are linked from a static library.
static void InitKestruneResources() {
    Q_INIT_RESOURCE(kestrune);
}

namespace platform {
namespace {

// The map does not own the widgets: the QtNativeDialog that adds an entry also removes it and
// deletes the widget.
std::map<const Dialog*, QtDialogWidget*>& Widgets() {
    static std::map<const Dialog*, QtDialogWidget*> widgets;
    return widgets;
}

// Owns the window of one dialog but only refers to the dialog. Qt deletes child widgets with their
// parent, so a child dialog's object has to go before that of its parent.
class QtNativeDialog final : public NativeDialog {
public:
    QtNativeDialog(Dialog& dialog, const DialogTemplate& tmpl, Dialog* parent) : m_dialog(dialog) {
        QWidget* parentWidget = parent ? QtBackend::WidgetOf(*parent) : nullptr;
        m_widget = new QtDialogWidget(dialog, tmpl, parentWidget);
        // Set before the first show, as Qt ignores a change of modality on a visible window.
        if (parentWidget)
            m_widget->setWindowModality(Qt::WindowModal);
        Widgets()[&dialog] = m_widget;
    }
    ~QtNativeDialog() override {
        // The entry goes first, so WidgetOf cannot return a widget that is being destroyed.
        Widgets().erase(&m_dialog);
        delete m_widget;
    }
    void Show() override {
        if (QWidget* parent = m_widget->parentWidget()) {
            // Centres the dialog on its parent. A parent at (100,100) of 400 by 300 has its centre
            // at (299,249), a dialog of 200 by 100 at (99,49), so the dialog moves to (200,200).
            const QRect frame = parent->geometry();
            m_widget->move(frame.center() - m_widget->rect().center());
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            m_widget->move(screen->availableGeometry().center() - m_widget->rect().center());
        }
        m_widget->show();
        m_widget->raise();
        m_widget->activateWindow();
    }
    void Hide() override {
        m_widget->hide();
        // Keyboard focus goes back to the window that opened this one.
        if (QWidget* parent = m_widget->parentWidget())
            parent->activateWindow();
    }
    void ControlChanged(const Control& control) override { m_widget->Show(control); }
    void SetTitle(const std::string& title) override {
        m_widget->setWindowTitle(QString::fromStdString(title));
    }
    // Both arguments are ignored; the same icon is set whatever is asked for.
    void SetIcon(int, bool) override {
        m_widget->setWindowIcon(QIcon(QStringLiteral(":/kestrune/icon")));
    }
    void AppendMenuSeparator() override { m_widget->WindowMenu()->addSeparator(); }
    void AppendMenuItem(unsigned commandId, const std::string& text) override {
        // The action captures the handle rather than the dialog and only posts, so the command
        // runs later from the message loop and not inside Qt's menu code.
        const WindowHandle handle = m_dialog.GetSafeHwnd();
        m_widget->WindowMenu()->addAction(
            QString::fromStdString(text), m_widget,
            [handle, commandId] { PostMessage(handle, WM_SYSCOMMAND, commandId); });
    }
    void Minimize() override { m_widget->showMinimized(); }
    bool IsIconic() const override { return m_widget->isMinimized(); }
    WindowSize GetWindowSize() const override {
        return WindowSize{m_widget->width(), m_widget->height()};
    }
    void SetWindowSize(WindowSize size) override {
        m_widget->ResizeWithin(size.width, size.height);
    }
    // Window modality already keeps input away from the parent.
    void SetInputEnabled(bool) override {}

private:
    Dialog& m_dialog;
    QtDialogWidget* m_widget;
};

} // namespace

// Fetched on the constructing thread, so that Wake reaches this thread's dispatcher from whichever
// thread it is called.
QtBackend::QtBackend() : m_dispatcher(QThread::currentThread()->eventDispatcher()) {
    InitKestruneResources();
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/kestrune/icon-%1").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}

// Takes back the override cursor if SetCursor still has one in place.
QtBackend::~QtBackend() {
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
}

std::unique_ptr<NativeDialog>
QtBackend::CreateNativeDialog(Dialog& dialog, const DialogTemplate& tmpl, Dialog* parent) {
    return std::make_unique<QtNativeDialog>(dialog, tmpl, parent);
}

QWidget* QtBackend::WidgetOf(const Dialog& dialog) {
    auto it = Widgets().find(&dialog);
    return it == Widgets().end() ? nullptr : it->second;
}

namespace {

QWidget* OwnerWidget(WindowHandle owner) {
    // A null window, or one that is not a dialog, ends in nullptr, and the box then opens without
    // a parent.
    if (auto* dialog = dynamic_cast<Dialog*>(FindWindow(owner)))
        return QtBackend::WidgetOf(*dialog);
    return nullptr;
}

} // namespace

bool QtBackend::AskYesNo(WindowHandle owner, const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                    OwnerWidget(owner));
    // Enter alone must not start what the question holds back.
    box.setDefaultButton(QMessageBox::No);
    // Closing the box or pressing Escape counts as No.
    return box.exec() == QMessageBox::Yes;
}

bool QtBackend::OpenWithDesktop(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::optional<std::string> QtBackend::BrowseForFile(const std::string& title,
                                                    const std::string& start) {
    QFileDialog chooser(nullptr, QString::fromStdString(title), QString::fromStdString(start));
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setNameFilters(
        {QStringLiteral("Certificates (*.pem *.crt *.cer)"), QStringLiteral("All files (*)")});
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return std::nullopt;
    return chooser.selectedFiles().front().toStdString();
}

void QtBackend::MessageBox(WindowHandle owner, const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Ok, OwnerWidget(owner));
    box.exec();
}

std::optional<std::string> QtBackend::BrowseForFolder(const std::string& title) {
    // Without an owner, as the chooser of the window system it stands in for: the main window
    // stays usable, so its messages are served while the chooser is open.
    QFileDialog chooser(nullptr, QString::fromStdString(title));
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setWindowModality(Qt::NonModal);
    chooser.show();
    // Takes the place of exec(): runs until the chooser hides itself on accept or cancel. The
    // limit of 100 ms lets visibility be tested again even if no message arrives.
    while (chooser.isVisible()) {
        Message msg;
        if (!PeekMessage(msg)) {
            WaitMessage(std::chrono::milliseconds(100));
            continue;
        }
        if (msg.message == WM_QUIT) {
            // This loop has taken the quit message that the outer loop needs, so it is posted
            // again with its exit code. The break must follow at once, or this loop would fetch it
            // again.
            PostQuitMessage(static_cast<int>(msg.wParam));
            // Leaves the result at rejected, so the caller gets nullopt.
            chooser.reject();
            break;
        }
        DispatchMessage(msg);
    }
    if (chooser.result() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return std::nullopt;
    return chooser.selectedFiles().front().toStdString();
}

void QtBackend::SetCursor(Cursor cursor) {
    const bool wait = cursor == Cursor::Wait;
    // Qt stacks override cursors. Acting only on a change keeps at most one of ours on the stack:
    // two calls for Wait push once, and the next other cursor pops once.
    if (wait == m_waitCursor)
        return;
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    m_waitCursor = wait;
}

void QtBackend::ServeEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// WaitForMoreEvents has no time limit of its own, so a timer supplies the event that ends the
// wait. A negative timeout starts none and waits until an event or Wake. Other events end the wait
// too, so it may return well before the timeout.
void QtBackend::WaitForEvents(std::chrono::milliseconds timeout) {
    QTimer deadline;
    if (timeout.count() >= 0) {
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        // QTimer takes its milliseconds as an int; the cap of 1 << 30, about 12 days, keeps a huge
        // timeout from wrapping.
        deadline.start(static_cast<int>(std::min<long long>(timeout.count(), 1 << 30)));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtBackend::Wake() {
    // wakeUp may be called from any thread; it makes a blocked WaitForEvents return.
    if (m_dispatcher)
        m_dispatcher->wakeUp();
}

} // namespace platform
