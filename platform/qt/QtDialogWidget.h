#pragma once
// The top-level widget of one dialog and the native side that keeps it in step with the
// dialog's control values.

#include "platform/Backend.h"
#include "platform/Dialog.h"

#include <QLineEdit>
#include <QWidget>

#include <map>

class QLabel;
class QMenu;

namespace platform {

// An edit whose typed characters pass the control's filter before they are inserted; pasted
// text goes in unfiltered.
class FilteredLineEdit : public QLineEdit {
public:
    FilteredLineEdit(Control& control, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Control& m_control;
};

class QtDialogWidget : public QWidget {
public:
    QtDialogWidget(Dialog& dialog, const DialogTemplate& tmpl, QWidget* parent);

    Dialog& Model() const { return m_dialog; }
    QWidget* ControlWidget(int id) const;
    QMenu* WindowMenu() const { return m_menu; }
    // Pixels of a template rectangle, from the dialog font's base units.
    QRect ToPixels(const Rect& rect) const;

    void Show(const Control& control);
    // A size kept between the window's smallest and its screen's free area.
    void ResizeWithin(int width, int height);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Build(const DialogTemplate& tmpl);
    QWidget* MakeControl(Control& control);
    // Places every control for the window's present size.
    void Place();
    // Widens a resizable window until a field that grows with it shows its whole text.
    void WidenFor(const QLineEdit* edit);
    // Makes the checked button of a radio group its one Tab stop (the first while none is).
    void ShowRadioGroup(const Control& button);
    // A path label's text, cut in the middle to its width.
    void ShowElided(const Control& control, QLabel* label);

    Dialog& m_dialog;
    int m_baseX = 6, m_baseY = 13;
    QSize m_templateSize;
    std::map<const Control*, QWidget*> m_widgets;
    QMenu* m_menu = nullptr;
    bool m_updating = false;
};

} // namespace platform
