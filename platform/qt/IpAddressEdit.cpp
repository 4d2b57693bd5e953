/*
 * Joins four line edits into one address editor. A user's edit in a field emits textEdited with
 * the address put together by text(), while setText fills the fields without that signal, since
 * QLineEdit emits textEdited for user edits alone. An event filter on the fields turns a typed dot
 * into a step to the next one.
 */
#include "platform/qt/IpAddressEdit.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

namespace platform {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(".", this));
        auto* field = new QLineEdit(this);
        field->setValidator(new QIntValidator(0, 255, field));
        field->setMaxLength(3);
        field->setAlignment(Qt::AlignCenter);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& value) {
            // A third digit, like the Windows control, moves on to the next field.
            if (value.size() == 3 && i + 1 < m_fields.size())
                m_fields[i + 1]->setFocus();
            emit textEdited(text());
        });
        layout->addWidget(field, 1);
        m_fields[i] = field;
    }
    // Giving focus to the whole widget puts the caret in the first field.
    setFocusProxy(m_fields[0]);
}

QString IpAddressEdit::text() const {
    QStringList parts;
    bool anyFilled = false;
    for (QLineEdit* field : m_fields) {
        anyFilled = anyFilled || !field->text().isEmpty();
        parts << (field->text().isEmpty() ? QStringLiteral("0") : field->text());
    }
    return anyFilled ? parts.join('.') : QString();
}

void IpAddressEdit::setText(const QString& text) {
    const QStringList parts = text.split('.');
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        QString part = i < static_cast<std::size_t>(parts.size())
                           ? parts[static_cast<int>(i)].trimmed()
                           : QString();
        bool ok = false;
        const int value = part.toInt(&ok);
        m_fields[i]->setText(ok && value >= 0 && value <= 255 ? QString::number(value) : QString());
    }
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The last field has no successor, so a dot there goes on to the field like other keys.
        for (std::size_t i = 0; i + 1 < m_fields.size(); ++i) {
            if (watched == m_fields[i] && key->text() == ".") {
                // A dot right after three digits moved on by themselves must not skip a field.
                if (!m_fields[i]->text().isEmpty()) {
                    m_fields[i + 1]->setFocus();
                    m_fields[i + 1]->selectAll();
                }
                // The dot is swallowed even when the field is empty and the focus stays, so it
                // never reaches the field's text.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
