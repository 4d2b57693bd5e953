#include "platform/qt/QtDialogWidget.h"

#include "platform/MessageQueue.h"
#include "platform/qt/IpAddressEdit.h"
#include "platform/qt/TileMapWidget.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTreeWidget>

namespace platform {

FilteredLineEdit::FilteredLineEdit(Control& control, QWidget* parent)
    : QLineEdit(parent), m_control(control) {
}

void FilteredLineEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Shortcuts (copy, paste, undo...) and editing keys are not typed characters.
    const bool shortcut =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!shortcut && typed.size() == 1 && typed[0].isPrint()) {
        const QByteArray bytes = typed.toLocal8Bit();
        const unsigned char c = bytes.size() == 1 ? static_cast<unsigned char>(bytes[0]) : 0x80;
        int start = selectionStart();
        int end = start + static_cast<int>(selectedText().size());
        if (start < 0)
            start = end = cursorPosition();
        m_control.UserSelected(start, end);
        if (!m_control.AcceptsChar(c))
            return;
    }
    QLineEdit::keyPressEvent(event);
}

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
        setMinimumSize(m_templateSize);
        resize(m_templateSize);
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

QWidget* QtDialogWidget::MakeControl(Control& control) {
    const QString text = QString::fromStdString(control.Template().text);
    switch (control.Kind()) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto* button = new QPushButton(text, this);
        const bool isDefault = control.Kind() == ControlKind::DefaultPushButton;
        button->setAutoDefault(false);
        button->setDefault(isDefault);
        connect(button, &QPushButton::clicked, this, [&control] { control.UserClicked(); });
        return button;
    }
    case ControlKind::Edit: {
        auto* edit = new FilteredLineEdit(control, this);
        connect(edit, &QLineEdit::textEdited, this, [this, &control, edit](const QString& value) {
            if (m_updating)
                return;
            control.UserEditedText(value.toStdString(), edit->cursorPosition(),
                                   edit->cursorPosition());
        });
        connect(edit, &QLineEdit::selectionChanged, this, [&control, edit] {
            const int start =
                edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
            control.UserSelected(start, start + static_cast<int>(edit->selectedText().size()));
        });
        connect(edit, &QLineEdit::cursorPositionChanged, this, [&control, edit](int, int position) {
            if (!edit->hasSelectedText())
                control.UserSelected(position, position);
        });
        return edit;
    }
    case ControlKind::Static: {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(control.Template().rect.height > 10);
        return label;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(text, this);
    case ControlKind::RadioButton:
    case ControlKind::CheckBox: {
        QAbstractButton* button = control.Kind() == ControlKind::RadioButton
                                      ? static_cast<QAbstractButton*>(new QRadioButton(text, this))
                                      : static_cast<QAbstractButton*>(new QCheckBox(text, this));
        // The dialog's values decide what is checked; Qt's own grouping would fight them.
        button->setAutoExclusive(false);
        connect(button, &QAbstractButton::clicked, this, [this, &control, button] {
            control.UserClicked();
            button->setChecked(control.GetCheck());
        });
        return button;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(this);
        bar->setTextVisible(false);
        bar->setFocusPolicy(Qt::NoFocus);
        return bar;
    }
    case ControlKind::IpAddress: {
        auto* address = new IpAddressEdit(this);
        connect(address, &IpAddressEdit::textEdited, this, [this, &control](const QString& value) {
            if (!m_updating)
                control.UserEditedText(value.toStdString(), 0, 0);
        });
        return address;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(this);
        label->setPixmap(QIcon(QStringLiteral(":/kestrune/icon")).pixmap(32, 32));
        return label;
    }
    case ControlKind::TileMap:
        return new TileMapWidget(static_cast<TileMapControl&>(control), this);
    case ControlKind::ResultsList: {
        auto* list = new QTreeWidget(this);
        list->setColumnCount(3);
        list->setHeaderLabels(
            {QStringLiteral("Tile"), QStringLiteral("Outcome"), QStringLiteral("Reason")});
        list->setRootIsDecorated(false);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        auto& results = static_cast<ResultsListControl&>(control);
        connect(list, &QTreeWidget::itemDoubleClicked, this,
                [list, &results](QTreeWidgetItem* item, int) {
                    const int row = list->indexOfTopLevelItem(item);
                    if (row >= 0)
                        results.UserActivatedRow(static_cast<std::size_t>(row));
                });
        return list;
    }
    case ControlKind::TextView: {
        auto* view = new QPlainTextEdit(this);
        view->setReadOnly(true);
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
        // The licences are laid out for a fixed-width font.
        view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        return view;
    }
    }
    return new QWidget(this);
}

void QtDialogWidget::Place() {
    const int extraWidth = std::max(0, width() - m_templateSize.width());
    const int extraHeight = std::max(0, height() - m_templateSize.height());
    for (const auto& [control, widget] : m_widgets) {
        QRect place = ToPixels(control->Template().rect);
        if (control->Template().fillsExtraSpace)
            place.setSize(place.size() + QSize(extraWidth, extraHeight));
        widget->setGeometry(place);
    }
}

void QtDialogWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Place();
}

void QtDialogWidget::ShowElided(const Control& control, QLabel* label) {
    const QString whole = QString::fromStdString(control.GetWindowText());
    label->setText(label->fontMetrics().elidedText(whole, Qt::ElideMiddle, label->width()));
    label->setToolTip(whole);
}

QWidget* QtDialogWidget::ControlWidget(int id) const {
    for (const auto& [control, widget] : m_widgets)
        if (control->GetDlgCtrlID() == id)
            return widget;
    return nullptr;
}

void QtDialogWidget::Show(const Control& control) {
    auto it = m_widgets.find(&control);
    if (it == m_widgets.end())
        return;
    QWidget* widget = it->second;
    m_updating = true;
    widget->setEnabled(control.IsWindowEnabled());
    const QString text = QString::fromStdString(control.GetWindowText());
    switch (control.Kind()) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
        static_cast<QPushButton*>(widget)->setText(text);
        break;
    case ControlKind::Edit: {
        auto* edit = static_cast<QLineEdit*>(widget);
        if (edit->text() != text)
            edit->setText(text);
        break;
    }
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
    case ControlKind::CheckBox: {
        auto* button = static_cast<QAbstractButton*>(widget);
        button->setText(text);
        button->setChecked(control.GetCheck());
        break;
    }
    case ControlKind::ProgressBar: {
        auto& progress = static_cast<const ProgressControl&>(control);
        auto* bar = static_cast<QProgressBar*>(widget);
        // An empty range means an empty bar here; Qt would show it as "busy" instead.
        if (progress.RangeHigh() <= progress.RangeLow()) {
            bar->setRange(0, 1);
            bar->setValue(0);
        } else {
            bar->setRange(progress.RangeLow(), progress.RangeHigh());
            bar->setValue(progress.GetPos());
        }
        break;
    }
    case ControlKind::IpAddress: {
        auto* address = static_cast<IpAddressEdit*>(widget);
        if (address->text() != text)
            address->setText(text);
        break;
    }
    case ControlKind::Icon:
        break;
    case ControlKind::TileMap:
        widget->update();
        break;
    case ControlKind::ResultsList: {
        auto* list = static_cast<QTreeWidget*>(widget);
        list->clear();
        for (const ResultRow& row : static_cast<const ResultsListControl&>(control).Rows())
            list->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(row.code),
                                                       QString::fromStdString(row.outcome),
                                                       QString::fromStdString(row.reason)}));
        // Codes and outcomes are short words: shown whole, the reason takes the rest.
        list->resizeColumnToContents(0);
        list->resizeColumnToContents(1);
        break;
    }
    case ControlKind::TextView: {
        auto* view = static_cast<QPlainTextEdit*>(widget);
        if (view->toPlainText() != text)
            view->setPlainText(text);
        break;
    }
    }
    m_updating = false;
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
    m_menu->popup(event->globalPos());
}

} // namespace platform
