// The widget of each kind of control: made once, wired to its control, and then kept showing
// the control's values.

#include "platform/qt/QtDialogWidget.h"

#include "platform/qt/IpAddressEdit.h"
#include "platform/qt/TileMapWidget.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>

namespace platform {

// The control is held by reference, so it must outlive the widget.
FilteredLineEdit::FilteredLineEdit(Control& control, QWidget* parent)
    : QLineEdit(parent), m_control(control) {
}

// Puts each typed character to the control before Qt inserts it; returning without the base call
// drops a refused one.
void FilteredLineEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Shortcuts (copy, paste, undo...) and editing keys are not typed characters.
    const bool shortcut =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!shortcut && typed.size() == 1 && typed[0].isPrint()) {
        const QByteArray bytes = typed.toLocal8Bit();
        // A character that is not one byte in the local encoding is offered as 0x80: "7" arrives
        // as 0x37, but a two-byte "é" under UTF-8 as 0x80.
        const unsigned char c = bytes.size() == 1 ? static_cast<unsigned char>(bytes[0]) : 0x80;
        int start = selectionStart();
        int end = start + static_cast<int>(selectedText().size());
        // selectionStart() is -1 without a selection, so the range shrinks to the caret: caret 3
        // gives 3 to 3, while two characters selected from 3 give 3 to 5.
        if (start < 0)
            start = end = cursorPosition();
        // Told first, so that the control's selection is current when AcceptsChar runs.
        m_control.UserSelected(start, end);
        if (!m_control.AcceptsChar(c))
            return;
    }
    QLineEdit::keyPressEvent(event);
}

namespace {

// A results row sorts by its numbers where the column has them, else by its text.
class ResultItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        // ShowResults sets this role on the size and seconds columns only. By number 9.5 MB sorts
        // before 10.0 MB; as text it would come after.
        const QVariant mine = data(column, Qt::UserRole), theirs = other.data(column, Qt::UserRole);
        if (mine.isValid() && theirs.isValid())
            return mine.toDouble() < theirs.toDouble();
        return QTreeWidgetItem::operator<(other);
    }
};
// Kept apart from Qt::UserRole, which holds the sort key.
constexpr int kRowIndexRole = Qt::UserRole + 1;

// Each kind's widget. `updating` is set while a widget is shown its control's values, so that
// showing them is not taken for the user's edit.
QWidget* MakePushButton(Control& control, QWidget* parent, const QString& text) {
    auto* button = new QPushButton(text, parent);
    const bool isDefault = control.Kind() == ControlKind::DefaultPushButton;
    // An autoDefault button takes over Enter while it has the focus; with this off, Enter stays
    // with the button the template marks as default.
    button->setAutoDefault(false);
    button->setDefault(isDefault);
    QObject::connect(button, &QPushButton::clicked, parent, [&control] { control.UserClicked(); });
    return button;
}

// `updating` must be a reference to the dialog's own flag: the handler below reads it at the time
// of each edit, long after this function has returned.
QWidget* MakeEdit(Control& control, QWidget* parent, const bool& updating) {
    auto* edit = new FilteredLineEdit(control, parent);
    QObject::connect(edit, &QLineEdit::textEdited, parent,
                     [&updating, &control, edit](const QString& value) {
                         if (updating)
                             return;
                         control.UserEditedText(value.toStdString(), edit->cursorPosition(),
                                                edit->cursorPosition());
                     });
    QObject::connect(edit, &QLineEdit::selectionChanged, parent, [&control, edit] {
        // When a selection is cleared this still runs, and reports the caret as an empty range.
        const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        control.UserSelected(start, start + static_cast<int>(edit->selectedText().size()));
    });
    QObject::connect(edit, &QLineEdit::cursorPositionChanged, parent,
                     [&control, edit](int, int position) {
                         // A caret move without a selection emits no selectionChanged, so it is
                         // reported here. During a selection the handler above gives the whole
                         // range, which an empty one would overwrite.
                         if (!edit->hasSelectedText())
                             control.UserSelected(position, position);
                     });
    return edit;
}

QWidget* MakeStatic(const Control& control, QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    // Text that looks like markup is shown as it stands; by default QLabel would guess and might
    // render it.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Labels higher than 10 template units wrap: a height of 8 stays on one line, 18 may take
    // several.
    label->setWordWrap(control.Template().rect.height > 10);
    return label;
}

// A radio button whose group is one Tab stop, as the platform's own groups are: Tab reaches only
// the checked button of the group (QtDialogWidget::ShowRadioGroup), and the arrows move to the
// next enabled button of the group, round at the ends, and select it.
class GroupRadioButton : public QRadioButton {
public:
    GroupRadioButton(Control& control, const QString& text, QtDialogWidget* window)
        : QRadioButton(text, window), m_control(control), m_window(window) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Down and Right step forward, Up and Left back; another key gives 0 and goes to Qt.
        const int step = event->key() == Qt::Key_Down || event->key() == Qt::Key_Right ? 1
                         : event->key() == Qt::Key_Up || event->key() == Qt::Key_Left  ? -1
                                                                                       : 0;
        if (step == 0 || m_control.Owner().RadioGroupOf(m_control).empty()) {
            QRadioButton::keyPressEvent(event);
            return;
        }
        // Accepted even when there is no button to move to, so the arrow does not travel on to the
        // parent widget.
        event->accept();
        if (Control* next = m_control.Owner().NextInRadioGroup(m_control, step)) {
            if (QWidget* widget = m_window->ControlWidget(next->GetDlgCtrlID()))
                widget->setFocus(Qt::TabFocusReason);
            // The control is told directly, without the widget's clicked signal. It is told even
            // if the button has no widget to focus.
            next->UserClicked();
        }
    }

private:
    Control& m_control;
    QtDialogWidget* m_window;
};

QWidget* MakeCheckable(Control& control, QtDialogWidget* parent, const QString& text) {
    QAbstractButton* button =
        control.Kind() == ControlKind::RadioButton
            ? static_cast<QAbstractButton*>(new GroupRadioButton(control, text, parent))
            : static_cast<QAbstractButton*>(new QCheckBox(text, parent));
    // The dialog's values decide what is checked; Qt's own grouping would fight them.
    button->setAutoExclusive(false);
    // Qt has already toggled the button when clicked arrives. Once the control has decided, the
    // button is set to the control's value, so a click it did not follow leaves no mark.
    // setChecked emits no clicked, so this does not loop.
    QObject::connect(button, &QAbstractButton::clicked, parent, [&control, button] {
        control.UserClicked();
        button->setChecked(control.GetCheck());
    });
    return button;
}

QWidget* MakeProgressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFocusPolicy(Qt::NoFocus);
    return bar;
}

QWidget* MakeIpAddress(Control& control, QWidget* parent, const bool& updating) {
    auto* address = new IpAddressEdit(parent);
    QObject::connect(address, &IpAddressEdit::textEdited, parent,
                     [&updating, &control](const QString& value) {
                         // Four separate fields have no single caret to report, so the range is
                         // passed as 0, 0.
                         if (!updating)
                             control.UserEditedText(value.toStdString(), 0, 0);
                     });
    return address;
}

QWidget* MakeIcon(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(QIcon(QStringLiteral(":/kestrune/icon")).pixmap(32, 32));
    return label;
}

QWidget* MakeResultsList(Control& control, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    // ShowResults fills these columns by number, so their order here and there must agree: 2 is
    // the size, 3 the seconds and 4 the reason.
    list->setColumnCount(5);
    list->setHeaderLabels({QStringLiteral("Tile"), QStringLiteral("Outcome"),
                           QStringLiteral("Size"), QStringLiteral("Seconds"),
                           QStringLiteral("Reason")});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(true);
    list->sortByColumn(-1, Qt::AscendingOrder); // plan order until the user sorts
    // The cast is unchecked: it relies on MakeControl calling this for the ResultsList kind alone.
    auto& results = static_cast<ResultsListControl&>(control);
    // Sorted, a row's place is no longer its index: each item keeps its own.
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, parent,
                     [&results](QTreeWidgetItem* item, int) {
                         results.UserActivatedRow(item->data(0, kRowIndexRole).toULongLong());
                     });
    return list;
}

QWidget* MakeTextView(QWidget* parent) {
    auto* view = new QPlainTextEdit(parent);
    // Read-only still lets the user select and copy the text.
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The licences are laid out for a fixed-width font.
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return view;
}

// Serves any widget with text() and setText(). An unchanged text is not set again, because that
// would move the caret and drop the selection while the user is typing.
template <typename Edit> void ShowEditText(QWidget* widget, const QString& text) {
    auto* edit = static_cast<Edit*>(widget);
    if (edit->text() != text)
        edit->setText(text);
}

void ShowCheckable(const Control& control, QWidget* widget, const QString& text) {
    auto* button = static_cast<QAbstractButton*>(widget);
    button->setText(text);
    // setChecked emits toggled but not clicked, so showing a value is not reported to the control
    // as a click.
    button->setChecked(control.GetCheck());
}

void ShowProgress(const Control& control, QWidget* widget) {
    auto& progress = static_cast<const ProgressControl&>(control);
    auto* bar = static_cast<QProgressBar*>(widget);
    // An empty range means an empty bar here; Qt would show it as "busy" instead.
    if (progress.RangeHigh() <= progress.RangeLow()) {
        bar->setRange(0, 1);
        bar->setValue(0);
    } else {
        // The range goes first, since QProgressBar ignores a value outside its current range:
        // after the empty case's 0 to 1, a position of 50 would be lost.
        bar->setRange(progress.RangeLow(), progress.RangeHigh());
        bar->setValue(progress.GetPos());
    }
}

void ShowResults(const Control& control, QWidget* widget) {
    auto* list = static_cast<QTreeWidget*>(widget);
    // The list is rebuilt on each call: clear() deletes the old items, and the user's selection
    // goes with them.
    list->clear();
    const auto& rows = static_cast<const ResultsListControl&>(control).Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ResultRow& row = rows[i];
        // 12,340,000 bytes show as "12.3 MB" and 2.04 seconds as "2.0"; a value of 0 leaves its
        // cell blank.
        auto* item = new ResultItem(QStringList{
            QString::fromStdString(row.code), QString::fromStdString(row.outcome),
            row.bytes > 0 ? QString::number(static_cast<double>(row.bytes) / 1e6, 'f', 1) +
                                QStringLiteral(" MB")
                          : QString(),
            row.seconds > 0 ? QString::number(row.seconds, 'f', 1) : QString(),
            QString::fromStdString(row.reason)});
        // Stored on column 0, where the double-click handler reads it whichever column was
        // clicked.
        item->setData(0, kRowIndexRole, static_cast<qulonglong>(i));
        // The exact numbers serve as sort keys, so rows that look alike after rounding still sort
        // correctly, and blank cells sort as 0.
        item->setData(2, Qt::UserRole, static_cast<double>(row.bytes));
        item->setData(3, Qt::UserRole, row.seconds);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        // However narrow the column, the whole reason is one hover away.
        if (!row.reason.empty())
            item->setToolTip(4, QString::fromStdString(row.reason));
        // The list owns the item from here on. Once the user has chosen a sort column, the item
        // may stand elsewhere than at place i.
        list->addTopLevelItem(item);
    }
    // The short columns are shown whole; the reason takes the rest.
    for (int column = 0; column < 4; ++column)
        list->resizeColumnToContents(column);
}

void ShowPlainText(QWidget* widget, const QString& text) {
    auto* view = static_cast<QPlainTextEdit*>(widget);
    // Setting the same text again would send the reader back to the top and drop the selection.
    if (view->toPlainText() != text)
        view->setPlainText(text);
}

} // namespace

// Makes the widget as a child of this window, so Qt deletes it with the window. Show later casts
// the widget by the same kind without a check, so a type changed in one switch must be changed in
// the other.
QWidget* QtDialogWidget::MakeControl(Control& control) {
    const QString text = QString::fromStdString(control.Template().text);
    switch (control.Kind()) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
        return MakePushButton(control, this, text);
    case ControlKind::Edit:
        return MakeEdit(control, this, m_updating);
    case ControlKind::Static:
        return MakeStatic(control, this, text);
    case ControlKind::GroupBox:
        return new QGroupBox(text, this);
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
        return MakeCheckable(control, this, text);
    case ControlKind::ProgressBar:
        return MakeProgressBar(this);
    case ControlKind::IpAddress:
        return MakeIpAddress(control, this, m_updating);
    case ControlKind::Icon:
        return MakeIcon(this);
    case ControlKind::TileMap:
        return new TileMapWidget(static_cast<TileMapControl&>(control), this);
    case ControlKind::ResultsList:
        return MakeResultsList(control, this);
    case ControlKind::TextView:
        return MakeTextView(this);
    }
    // Reached only by a value that no case names; callers still get a widget, never null.
    return new QWidget(this);
}

void QtDialogWidget::WidenFor(const QLineEdit* edit) {
    // A long URL shown whole from the start: the window widens as far as its screen lets it.
    const int wanted = edit->fontMetrics().horizontalAdvance(edit->text()) + 16;
    // Equal minimum and maximum widths mean a window of fixed size, which is left alone. Otherwise
    // the window is asked to grow by the shortfall: 484 pixels of text want 500, so an edit 300
    // wide asks for 200 more. It is never narrowed here.
    if (wanted > edit->width() && minimumWidth() != maximumWidth())
        ResizeWithin(width() + wanted - edit->width(), height());
}

// Goes over the whole group, not just `button`, because a newly checked button takes the Tab stop
// from another one. ClickFocus keeps the others reachable by mouse while Tab passes them by.
void QtDialogWidget::ShowRadioGroup(const Control& button) {
    const Control* stop = m_dialog.RadioGroupTabStop(button);
    for (const Control* control : m_dialog.RadioGroupOf(button)) {
        // A button of the group without a widget in the map is passed over.
        auto it = m_widgets.find(control);
        if (it != m_widgets.end())
            it->second->setFocusPolicy(control == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void QtDialogWidget::ShowElided(const Control& control, QLabel* label) {
    const QString whole = QString::fromStdString(control.GetWindowText());
    // Cutting the middle keeps both the start of a path and its file name in view.
    const Qt::TextElideMode mode =
        control.Template().elidedAtEnd ? Qt::ElideRight : Qt::ElideMiddle;
    // Cut to the label's present width, so the text has to be shown again when that width changes.
    // The tooltip keeps the whole of it.
    label->setText(label->fontMetrics().elidedText(whole, mode, label->width()));
    label->setToolTip(whole);
}

// Copies a control's current values into its widget, picking the setter by kind. A control that
// has no widget is ignored.
void QtDialogWidget::Show(const Control& control) {
    auto it = m_widgets.find(&control);
    if (it == m_widgets.end())
        return;
    QWidget* widget = it->second;
    // Set before the first change and cleared after the switch, so the edit handlers skip what is
    // shown here. The cases must leave by break: a return would keep the flag set, and later
    // typing would be ignored.
    m_updating = true;
    widget->setEnabled(control.IsWindowEnabled());
    const QString text = QString::fromStdString(control.GetWindowText());
    switch (control.Kind()) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
        static_cast<QPushButton*>(widget)->setText(text);
        break;
    case ControlKind::Edit:
        ShowEditText<QLineEdit>(widget, text);
        // Comes after the text is set, because WidenFor measures what the edit then holds.
        if (control.Template().growsWithWidth)
            WidenFor(static_cast<QLineEdit*>(widget));
        break;
    case ControlKind::Static:
        if (control.Template().elidedPath)
            ShowElided(control, static_cast<QLabel*>(widget));
        else
            static_cast<QLabel*>(widget)->setText(text);
        break;
    case ControlKind::GroupBox:
        static_cast<QGroupBox*>(widget)->setTitle(text);
        break;
    case ControlKind::RadioButton:
        ShowCheckable(control, widget, text);
        // The check mark may have moved, and the group's Tab stop depends on it.
        ShowRadioGroup(control);
        break;
    case ControlKind::CheckBox:
        ShowCheckable(control, widget, text);
        break;
    case ControlKind::ProgressBar:
        ShowProgress(control, widget);
        break;
    case ControlKind::IpAddress:
        ShowEditText<IpAddressEdit>(widget, text);
        break;
    case ControlKind::Icon:
        // The picture was set when the widget was made and does not follow the control.
        break;
    case ControlKind::TileMap:
        // The map widget was given its control when it was made, so nothing is copied here;
        // update() schedules a repaint.
        widget->update();
        break;
    case ControlKind::ResultsList:
        ShowResults(control, widget);
        break;
    case ControlKind::TextView:
        ShowPlainText(widget, text);
        break;
    }
    m_updating = false;
}

} // namespace platform
