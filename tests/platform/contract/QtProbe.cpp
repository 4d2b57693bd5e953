// The contract's probe for the Qt back end: it reads the widgets and acts on them as QtTest
// does for a user's click or keys; message boxes are answered as soon as they are shown.

#include "tests/platform/contract/BackendProbe.h"

#include "platform/qt/IpAddressEdit.h"
#include "platform/qt/QtDialogWidget.h"
#include "tests/qt/QtTestApplication.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace contract {
namespace {

using namespace platform;

class ProbedBackend final : public QtBackend {
public:
    void DialogShown(Dialog& dialog) override {
        if (hook)
            hook(dialog);
    }
    std::function<void(Dialog&)> hook;
};

class QtProbe final : public BackendProbe, public QObject {
public:
    QtProbe() {
        testing_support::TestApplication();
        m_backend = std::make_unique<ProbedBackend>();
        SetBackend(m_backend.get());
        qApp->installEventFilter(this);
    }
    ~QtProbe() override {
        qApp->removeEventFilter(this);
        SetBackend(nullptr);
    }

    void OnDialogShown(std::function<void(Dialog&)> hook) override {
        m_backend->hook = std::move(hook);
    }
    std::string ShownText(const Dialog& dialog, int id) override {
        QWidget* widget = Widget(dialog, id);
        if (auto* address = dynamic_cast<IpAddressEdit*>(widget))
            return address->text().toStdString();
        if (auto* edit = dynamic_cast<QLineEdit*>(widget))
            return edit->text().toStdString();
        if (auto* label = dynamic_cast<QLabel*>(widget))
            return label->text().toStdString();
        if (auto* button = dynamic_cast<QAbstractButton*>(widget))
            return button->text().toStdString();
        if (auto* view = dynamic_cast<QPlainTextEdit*>(widget))
            return view->toPlainText().toStdString();
        return {};
    }
    bool ShownEnabled(const Dialog& dialog, int id) override {
        return Widget(dialog, id)->isEnabled();
    }
    bool ShownChecked(const Dialog& dialog, int id) override {
        return static_cast<QAbstractButton*>(Widget(dialog, id))->isChecked();
    }
    int ShownProgress(const Dialog& dialog, int id) override {
        return static_cast<QProgressBar*>(Widget(dialog, id))->value();
    }
    std::vector<std::vector<std::string>> ShownRows(const Dialog& dialog, int id) override {
        auto* list = static_cast<QTreeWidget*>(Widget(dialog, id));
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            std::vector<std::string> cells;
            for (int column = 0; column < list->columnCount(); ++column)
                cells.push_back(list->topLevelItem(i)->text(column).toStdString());
            rows.push_back(std::move(cells));
        }
        return rows;
    }
    Rect ShownRect(const Dialog& dialog, int id) override {
        const QRect place = Widget(dialog, id)->geometry();
        return Rect{place.x(), place.y(), place.width(), place.height()};
    }
    WindowSize ShownClientSize(const Dialog& dialog) override {
        QWidget* window = QtBackend::WidgetOf(dialog);
        return WindowSize{window->width(), window->height()};
    }

    void Click(const Dialog& dialog, int id) override {
        QTest::mouseClick(Widget(dialog, id), Qt::LeftButton);
    }
    void Type(const Dialog& dialog, int id, const std::string& keys) override {
        QWidget* widget = Widget(dialog, id);
        widget->setFocus();
        QTest::keyClicks(widget, QString::fromStdString(keys));
    }
    void Paste(const Dialog& dialog, int id, const std::string& text) override {
        QWidget* widget = Widget(dialog, id);
        if (auto* address = dynamic_cast<IpAddressEdit*>(widget)) {
            const QStringList parts = QString::fromStdString(text).split('.');
            for (int i = 0; i < 4 && i < parts.size(); ++i) {
                address->field(i)->selectAll();
                address->field(i)->insert(parts[i]);
            }
            return;
        }
        auto* edit = static_cast<QLineEdit*>(widget);
        edit->selectAll();
        edit->insert(QString::fromStdString(text));
    }
    void Press(const Dialog& dialog, int id, Key key) override {
        QWidget* widget = Widget(dialog, id);
        widget->setFocus();
        QTest::keyClick(widget, key == Key::Enter ? Qt::Key_Return : Qt::Key_Escape);
    }
    void PressCloseBox(const Dialog& dialog) override { QtBackend::WidgetOf(dialog)->close(); }
    bool ChooseMenuItem(const Dialog& dialog, const std::string& text) override {
        auto* window = static_cast<QtDialogWidget*>(QtBackend::WidgetOf(dialog));
        for (QAction* action : window->WindowMenu()->actions())
            if (action->text().toStdString() == text) {
                action->trigger();
                return true;
            }
        return false;
    }
    void DoubleClickRow(const Dialog& dialog, int id, std::size_t row) override {
        auto* list = static_cast<QTreeWidget*>(Widget(dialog, id));
        QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(row));
        emit list->itemDoubleClicked(item, 0);
    }
    void AnswerChooser(std::optional<std::string> folder) override { m_folder = std::move(folder); }
    void AnswerBoxes(bool yes) override { m_yes = yes; }
    std::vector<ShownBox> BoxesShown() override { return m_boxes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* chooser = qobject_cast<QFileDialog*>(watched)) {
            const std::optional<std::string> folder = m_folder;
            QMetaObject::invokeMethod(
                chooser,
                [chooser, folder] {
                    if (!folder)
                        return chooser->reject();
                    chooser->setDirectory(QString::fromStdString(*folder));
                    chooser->selectFile(QString::fromStdString(*folder));
                    QMetaObject::invokeMethod(chooser, "accept"); // a slot, not public
                },
                Qt::QueuedConnection);
            return false;
        }
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box)
            return false;
        const bool question = box->button(QMessageBox::Yes) != nullptr;
        m_boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString(), question});
        QAbstractButton* answer = question ? box->button(m_yes ? QMessageBox::Yes : QMessageBox::No)
                                           : box->button(QMessageBox::Ok);
        QMetaObject::invokeMethod(answer, &QAbstractButton::click, Qt::QueuedConnection);
        return false;
    }

private:
    static QWidget* Widget(const Dialog& dialog, int id) {
        return static_cast<QtDialogWidget*>(QtBackend::WidgetOf(dialog))->ControlWidget(id);
    }
    std::unique_ptr<ProbedBackend> m_backend;
    bool m_yes = false;
    std::optional<std::string> m_folder;
    std::vector<ShownBox> m_boxes;
};

} // namespace

std::unique_ptr<BackendProbe> MakeProbe() {
    return std::make_unique<QtProbe>();
}

} // namespace contract
