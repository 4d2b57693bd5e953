// The dialog's window: its size and font, where its controls lie, and the keys, close box and
// menu that are the window's own. Its controls' widgets are made in QtDialogControls.cpp.

#include "platform/qt/QtDialogWidget.h"

#include "platform/MessageQueue.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>

namespace platform {
namespace {

// The dialog font's average character width and height, as the window system measures them:
// the mean advance of the 52 Latin letters, and the line height.
QSize BaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    return QSize(std::max(1, width), std::max(1, metrics.height()));
}

} // namespace

QtDialogWidget::QtDialogWidget(Dialog& dialog, const DialogTemplate& tmpl, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          (tmpl.minimizeBox ? Qt::WindowMinimizeButtonHint : Qt::WindowType(0))),
      m_dialog(dialog) {
    if (!parent || tmpl.ownTaskbarButton)
        setWindowFlag(Qt::Window);
    QFont font = this->font();
    font.setPointSize(tmpl.fontPointSize);
    setFont(font);
    const QSize base = BaseUnits(font);
    m_baseX = base.width();
    m_baseY = base.height();
    setWindowTitle(QString::fromStdString(tmpl.title));
    m_templateSize = ToPixels(Rect{0, 0, tmpl.width, tmpl.height}).size();
    if (tmpl.resizable) {
        // The smallest size fits small screens; a main window opens with the room a large one
        // gives, its child dialogs at their template size.
        setMinimumSize(m_templateSize);
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen && tmpl.ownTaskbarButton) {
            // A small screen's room goes nearly all to the window, whose map needs it.
            const QSize room = screen->availableGeometry().size();
            ResizeWithin(room.width() * (room.width() < 1280 ? 19 : 15) / 20,
                         room.height() * (room.height() < 800 ? 19 : 16) / 20);
        } else {
            resize(m_templateSize);
        }
    } else {
        setFixedSize(m_templateSize);
    }
    m_menu = new QMenu(this);
    m_menu
        ->addAction(QStringLiteral("Mi&nimize"), this,
                    [this] { PostMessage(m_dialog.GetSafeHwnd(), WM_SYSCOMMAND, SC_MINIMIZE); })
        ->setEnabled(tmpl.minimizeBox);
    m_menu->addAction(QStringLiteral("&Close"), this,
                      [this] { PostMessage(m_dialog.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE); });
    Build(tmpl);
}

QRect QtDialogWidget::ToPixels(const Rect& rect) const {
    return QRect(rect.x * m_baseX / 4, rect.y * m_baseY / 8, rect.width * m_baseX / 4,
                 rect.height * m_baseY / 8);
}

void QtDialogWidget::Build(const DialogTemplate&) {
    QWidget* previous = nullptr;
    for (const auto& control : m_dialog.Controls()) {
        QWidget* widget = MakeControl(*control);
        widget->setGeometry(ToPixels(control->Template().rect));
        m_widgets[control.get()] = widget;
        if (control->Template().elidedPath)
            widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        if (control->Kind() == ControlKind::GroupBox) {
            widget->lower(); // a frame stays behind the controls it frames
            widget->setFocusPolicy(Qt::NoFocus);
        } else if (widget->focusPolicy() != Qt::NoFocus) {
            if (previous)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
        Show(*control);
    }
}

void QtDialogWidget::Place() {
    const int extraWidth = std::max(0, width() - m_templateSize.width());
    const int extraHeight = std::max(0, height() - m_templateSize.height());
    for (const auto& [control, widget] : m_widgets) {
        const QRect at = ToPixels(control->Template().rect);
        const Rect place =
            PlaceInWindow(control->Template(), Rect{at.x(), at.y(), at.width(), at.height()},
                          extraWidth, extraHeight);
        widget->setGeometry(place.x, place.y, place.width, place.height);
    }
}

void QtDialogWidget::ResizeWithin(int width, int height) {
    QSize size(width, height);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size.expandedTo(minimumSize()));
}

void QtDialogWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Place();
}

QWidget* QtDialogWidget::ControlWidget(int id) const {
    for (const auto& [control, widget] : m_widgets)
        if (control->GetDlgCtrlID() == id)
            return widget;
    return nullptr;
}

void QtDialogWidget::closeEvent(QCloseEvent* event) {
    // The close box is the window's Close command; the dialog decides what it means.
    event->ignore();
    PostMessage(m_dialog.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE);
}

void QtDialogWidget::keyPressEvent(QKeyEvent* event) {
    // The keys say where they came from: a dialog may treat them unlike its buttons.
    if (event->key() == Qt::Key_Escape) {
        PostMessage(m_dialog.GetSafeHwnd(), WM_COMMAND, MakeCommandParam(IDCANCEL, BN_CLICKED),
                    kKeyboardCommand);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        PostMessage(m_dialog.GetSafeHwnd(), WM_COMMAND, MakeCommandParam(IDOK, BN_CLICKED),
                    kKeyboardCommand);
        return;
    }
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::AltModifier) {
        m_menu->popup(mapToGlobal(QPoint(0, 0)));
        return;
    }
    QWidget::keyPressEvent(event);
}

void QtDialogWidget::contextMenuEvent(QContextMenuEvent* event) {
    // Only the Menu key (and Alt+Space) opens the window's menu: a right-press anywhere in the
    // window opened it under the pointer, where a drag and release chose Close by accident.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        event->accept();
        return;
    }
    m_menu->popup(mapToGlobal(QPoint(0, 0)));
}

} // namespace platform