#pragma once
// Four fields of 0 to 255 separated by dots, in the manner of the Windows address control.
// Its text is the dotted quad; blank fields read as 0, and all four blank read as "".

#include <QWidget>

#include <array>

class QLineEdit;

namespace platform {

class IpAddressEdit : public QWidget {
    Q_OBJECT
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* field(int index) const { return m_fields[static_cast<std::size_t>(index)]; }

signals:
    void textEdited(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QLineEdit*, 4> m_fields{};
};

} // namespace platform
