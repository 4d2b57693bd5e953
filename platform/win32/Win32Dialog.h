#pragma once
// The native side of one dialog on Windows: a modeless system dialog made from the layer's
// template, kept showing its controls' values and reporting the user's input to them. Modal
// loops are the layer's own (Dialog::DoModal), so every dialog is made modeless and its owner
// is disabled while it runs. Private to the Win32 back end, and to the tests that act as its
// user.

#include "platform/Dialog.h"
#include "platform/win32/Win32DialogText.h"

#include <map>
#include <vector>

namespace platform {

class Win32Backend;

namespace win32 {

// Set as a window property on a control that takes the Enter key for itself rather than leaving
// it to its dialog.
inline constexpr wchar_t kOwnsEnterKey[] = L"KestruneOwnsEnter";

class Win32NativeDialog final : public NativeDialog {
public:
    Win32NativeDialog(Win32Backend& backend, Dialog& dialog, const DialogTemplate& tmpl,
                      Dialog* parent);
    ~Win32NativeDialog() override;

    void Show() override;
    void Hide() override;
    void ControlChanged(const Control& control) override;
    void SetTitle(const std::string& title) override;
    void SetIcon(int iconId, bool big) override;
    void AppendMenuSeparator() override;
    void AppendMenuItem(unsigned commandId, const std::string& text) override;
    void Minimize() override;
    bool IsIconic() const override;
    WindowSize GetWindowSize() const override;
    void SetWindowSize(WindowSize size) override;
    void SetInputEnabled(bool enabled) override;

    // An arrow key pressed on one of the dialog's radio buttons moves to the next enabled
    // button of its group, round at the ends, and selects it, as on Linux. False when `control`
    // is no radio button of a group.
    bool TakeArrowKey(HWND control, WPARAM key);

    HWND Window() const { return m_window; }
    HWND ControlWindow(int id) const;
    Dialog& Model() const { return m_dialog; }

    // The dialog whose top-level window that is, or nullptr.
    static Win32NativeDialog* FromWindow(HWND window);
    static Win32NativeDialog* Of(const Dialog& dialog);

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // True when the message was the dialog's; `result` is then its answer.
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void ControlCommand(HWND control, unsigned code);
    bool ControlNotify(const NMHDR& header, LRESULT& result);
    void Place();
    Control* ControlOf(HWND window) const;
    double Scale() const; // physical pixels per logical one

    // The controls' own parts, in Win32Controls.cpp.
    void PrepareControls();
    void ShowControl(const Control& control, HWND window);
    void ReadUserText(Control& control, HWND window);
    // Tab reaches one button of a radio group: the checked one (the first while none is).
    void ShowRadioGroupTabStop(const Control& button);
    void SortResults(HWND list, int column);

    Win32Backend& m_backend;
    Dialog& m_dialog;
    HWND m_window = nullptr;
    HWND m_owner = nullptr;
    std::vector<std::pair<Control*, HWND>> m_controls; // in template order
    std::map<HWND, Control*> m_byWindow;
    SIZE m_templateClient{}; // the client area the template asks for, in pixels
    bool m_updating = false;
    HFONT m_fixedFont = nullptr;
    HWND m_tooltip = nullptr;
    HICON m_icons[2] = {nullptr, nullptr};
    int m_sortColumn = -1;
    bool m_sortAscending = true;
};

// The dots per inch of the monitor a window is on (the system's without a window).
UINT DpiOf(HWND window);

// An address control's dotted quad, blank fields as 0; "" when every field is blank.
std::string AddressTextOf(HWND control);

// The window of a dialog, and of one of its controls by id; nullptr when there is none.
HWND WindowOf(const Dialog& dialog);
HWND ControlWindowOf(const Dialog& dialog, int id);

} // namespace win32
} // namespace platform
