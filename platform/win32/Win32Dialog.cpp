// The dialog's window: made from its template, placed, sized, its system menu and icon, and the
// window's own commands (close box, system menu, keys) turned into the layer's messages. Its
// controls' parts are in Win32Controls.cpp.

#include "platform/win32/Win32Dialog.h"

#include "platform/MessageQueue.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32DialogTemplate.h"
#include "platform/win32/Win32Map.h"

#include <commctrl.h>

#include <algorithm>

namespace platform::win32 {
namespace {

// Makes a dialog's native window from its template, keeps it placed and sized, and passes its
// commands on to the dialog. The constructor registers the object here, and the window gets its
// own entry when WM_INITDIALOG reaches Procedure, which sends later messages to Handle. Handle
// mostly posts commands instead of acting on them, so the dialog decides what closing means. Sizes
// given to or taken from callers are in 96-dpi pixels of the client area, and Scale converts them.
// If the window could not be made, m_window stays null and the methods that need it do nothing.
std::map<const Dialog*, Win32NativeDialog*>& ByDialog() {
    static std::map<const Dialog*, Win32NativeDialog*> dialogs;
    return dialogs;
}

// Filled at WM_INITDIALOG and emptied by the destructor, so a handle found here belongs to a live
// object.
std::map<HWND, Win32NativeDialog*>& ByWindow() {
    static std::map<HWND, Win32NativeDialog*> windows;
    return windows;
}

// The work area of the monitor a window is on (of the primary one without a window).
RECT WorkArea(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = ::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
    if (monitor && ::GetMonitorInfoW(monitor, &info))
        return info.rcWork;
    // Used when the monitor cannot be asked. If the system call fails as well, these numbers stay
    // as the answer.
    RECT area{0, 0, 1024, 768};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// Adds the frame and title bar for the window's present styles. The adjusted left and top are
// negative: with a frame of 8 and a top of 31, a 400 by 300 client becomes (-8, -31, 408, 308), so
// 416 by 339.
SIZE WindowSizeForClient(HWND window, SIZE client) {
    RECT rect{0, 0, client.cx, client.cy};
    ::AdjustWindowRectEx(&rect, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace

UINT DpiOf(HWND window) {
    // Looked up rather than linked, so the program still starts where the call is missing.
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // Looked up on the first call only and kept for the life of the program.
    static const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow && window)
        if (const UINT dpi = getDpiForWindow(window))
            return dpi;
    // Reached when the call is missing, there is no window, or it answered 0: the whole screen's
    // value is used, and 96 if even that is not positive.
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

Win32NativeDialog::Win32NativeDialog(Win32Backend& backend, Dialog& dialog,
                                     const DialogTemplate& tmpl, Dialog* parent)
    : m_backend(backend), m_dialog(dialog) {
    if (parent)
        m_owner = WindowOf(*parent);
    ByDialog()[&dialog] = this;
    // Held as 32-bit values because the system wants a dialog template aligned to four bytes. The
    // vector must outlive the create call, which reads from it.
    const std::vector<std::uint32_t> bytes = BuildDialogTemplate(tmpl, parent != nullptr);
    ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr),
                                 reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), m_owner,
                                 &Procedure, reinterpret_cast<LPARAM>(this));
    // Set by Procedure during the create call, not from its return value, so that code running
    // inside that call already has the window.
    if (!m_window) {
        const std::wstring text = L"The window \"" + WideText(tmpl.title) +
                                  L"\" could not be made (error " +
                                  std::to_wstring(::GetLastError()) + L").";
        ::MessageBoxW(m_owner, text.c_str(), L"Kestrune", MB_OK | MB_ICONERROR);
        return;
    }
    std::size_t index = 0;
    for (const auto& control : dialog.Controls()) {
        // The index moves on for each control, found or not, because the ids depend on the
        // control's place in the list.
        HWND window = ::GetDlgItem(m_window, NativeControlId(control->Template(), index++));
        // Controls without a window are listed too, with a null handle; loops over m_controls have
        // to test for it.
        m_controls.emplace_back(control.get(), window);
        if (window)
            m_byWindow[window] = control.get();
    }
    RECT client{0, 0, tmpl.width, tmpl.height};
    ::MapDialogRect(m_window, &client);
    m_templateClient = SIZE{client.right, client.bottom};
    // Has to come before the controls are first shown: the list needs its columns and the elided
    // paths their tooltip.
    PrepareControls();
    for (const auto& [control, window] : m_controls)
        if (window)
            ControlChanged(*control);
    if (tmpl.resizable && tmpl.ownTaskbarButton) {
        // A main window opens with the room a large screen gives, as on Linux.
        const RECT area = WorkArea(m_window);
        const double scale = Scale();
        // Three quarters of the free width and four fifths of its height, turned into unscaled
        // pixels: a 1920 by 1040 area at scale 1.5 gives 960 by 554. SetWindowSize scales them up
        // again.
        SetWindowSize(WindowSize{static_cast<int>((area.right - area.left) * 3 / 4 / scale),
                                 static_cast<int>((area.bottom - area.top) * 4 / 5 / scale)});
    }
}

// Both registry entries and the window's own pointer go first. Messages sent while the window is
// being destroyed then find no object, and Procedure leaves them to the system.
Win32NativeDialog::~Win32NativeDialog() {
    ByDialog().erase(&m_dialog);
    if (m_window) {
        ByWindow().erase(m_window);
        ::SetWindowLongPtrW(m_window, DWLP_USER, 0);
        // Giving the owner back its input before the window goes keeps the focus there.
        if (m_owner)
            ::EnableWindow(m_owner, TRUE);
        ::DestroyWindow(m_window);
    }
    // The font and icons are freed only after the window that used them is gone.
    if (m_fixedFont)
        ::DeleteObject(m_fixedFont);
    for (HICON icon : m_icons)
        if (icon)
            ::DestroyIcon(icon);
}

Win32NativeDialog* Win32NativeDialog::FromWindow(HWND window) {
    auto it = ByWindow().find(window);
    return it == ByWindow().end() ? nullptr : it->second;
}

Win32NativeDialog* Win32NativeDialog::Of(const Dialog& dialog) {
    auto it = ByDialog().find(&dialog);
    return it == ByDialog().end() ? nullptr : it->second;
}

HWND WindowOf(const Dialog& dialog) {
    Win32NativeDialog* native = Win32NativeDialog::Of(dialog);
    return native ? native->Window() : nullptr;
}

HWND ControlWindowOf(const Dialog& dialog, int id) {
    Win32NativeDialog* native = Win32NativeDialog::Of(dialog);
    return native ? native->ControlWindow(id) : nullptr;
}

// Gives null both for an unknown id and for a control whose window was not found. If several
// controls share an id, the first one counts.
HWND Win32NativeDialog::ControlWindow(int id) const {
    for (const auto& [control, window] : m_controls)
        if (control->GetDlgCtrlID() == id)
            return window;
    return nullptr;
}

Control* Win32NativeDialog::ControlOf(HWND window) const {
    auto it = m_byWindow.find(window);
    return it == m_byWindow.end() ? nullptr : it->second;
}

// 1.0 at 96 dpi and 1.5 at 144. It is asked afresh each time, so nothing here has to be updated
// when the value changes.
double Win32NativeDialog::Scale() const {
    return DpiOf(m_window) / 96.0;
}

// A dialog procedure returns only whether it handled the message; the real result has to be stored
// in DWLP_MSGRESULT. FALSE lets the dialog manager do its usual work.
INT_PTR CALLBACK Win32NativeDialog::Procedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The constructor passed this as the last argument of the create call. It is stored in the
        // window for all later messages.
        auto* self = reinterpret_cast<Win32NativeDialog*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->m_window = window;
        ByWindow()[window] = self;
        return TRUE;
    }
    auto* self = reinterpret_cast<Win32NativeDialog*>(::GetWindowLongPtrW(window, DWLP_USER));
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no object is stored
    // yet.
    if (!self)
        return FALSE;
    LRESULT result = 0;
    if (!self->Handle(message, wParam, lParam, result))
        return FALSE;
    ::SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}

bool Win32NativeDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const WindowHandle handle = m_dialog.GetSafeHwnd();
    switch (message) {
    case WM_COMMAND:
        // A control's message carries its window in lParam; without one, the command comes from a
        // key or a menu.
        if (lParam) {
            ControlCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        } else if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // Sent by the dialog manager for a key, not by a button.
            PostMessage(handle, WM_COMMAND, MakeCommandParam(LOWORD(wParam), BN_CLICKED),
                        kKeyboardCommand);
        }
        return true;
    case WM_NOTIFY:
        return ControlNotify(*reinterpret_cast<const NMHDR*>(lParam), result);
    // The system uses the low four bits of the command itself, so they are masked off before the
    // comparison. Its own commands start at 0xF000, so a lower number is an item added by
    // AppendMenuItem.
    case WM_SYSCOMMAND:
        // The dialog decides what closing means; its own menu items are its own. Moving,
        // sizing and minimising stay the system's.
        if ((wParam & 0xFFF0) == SC_CLOSE || wParam < 0xF000) {
            PostMessage(handle, WM_SYSCOMMAND, wParam, static_cast<std::intptr_t>(lParam));
            return true;
        }
        return false;
    // Takes the same way as the close box. Returning true keeps the dialog manager from closing
    // the window itself, so it stays until the dialog acts.
    case WM_CLOSE:
        PostMessage(handle, WM_SYSCOMMAND, SC_CLOSE);
        return true;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            Place();
        return false;
    case WM_GETMINMAXINFO:
        // This message already comes while the window is being made. The template size is still
        // zero then, and the system's own limits apply.
        if (m_dialog.Template().resizable && m_templateClient.cx > 0) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            RECT client{0, 0, m_dialog.Template().width, m_dialog.Template().height};
            ::MapDialogRect(m_window, &client);
            const SIZE smallest = WindowSizeForClient(m_window, SIZE{client.right, client.bottom});
            info->ptMinTrackSize = POINT{smallest.cx, smallest.cy};
            return true;
        }
        return false;
    case WM_SETCURSOR:
        if (m_backend.WaitCursorShown()) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
            // TRUE ends the search for a cursor; otherwise the window under the mouse would set
            // its own again.
            result = TRUE;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Lays the controls out again for the present client size. WM_SIZE also comes during creation,
// before the controls are listed, and there is nothing to place then.
void Win32NativeDialog::Place() {
    if (!m_dialog.Template().resizable || m_controls.empty())
        return;
    RECT client;
    ::GetClientRect(m_window, &client);
    RECT base{0, 0, m_dialog.Template().width, m_dialog.Template().height};
    ::MapDialogRect(m_window, &base);
    // Only growth beyond the template counts: a client 750 wide over a base of 600 gives 150 to
    // share out, and a smaller client gives 0, not a negative amount.
    const int extraWidth = std::max<LONG>(0, client.right - base.right);
    const int extraHeight = std::max<LONG>(0, client.bottom - base.bottom);
    // The moves are collected and carried out together, which avoids showing a half-moved layout.
    HDWP moves = ::BeginDeferWindowPos(static_cast<int>(m_controls.size()));
    for (const auto& [control, window] : m_controls) {
        if (!window)
            continue;
        const Rect& rect = control->Template().rect;
        // Each of the four is mapped on its own, as the dialog manager placed the control.
        RECT mapped{rect.x, rect.y, rect.width, rect.height};
        ::MapDialogRect(m_window, &mapped);
        const Rect at =
            PlaceInWindow(control->Template(),
                          Rect{static_cast<int>(mapped.left), static_cast<int>(mapped.top),
                               static_cast<int>(mapped.right), static_cast<int>(mapped.bottom)},
                          extraWidth, extraHeight);
        // The right and bottom members hold the width and height here, not edges.
        const RECT place{at.x, at.y, at.width, at.height};
        // Each call may return a new handle, so it must be kept. Null means the batch has failed:
        // the remaining moves are skipped, and so is the call that would end it.
        if (moves)
            moves = ::DeferWindowPos(moves, window, nullptr, place.left, place.top, place.right,
                                     place.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (moves)
        ::EndDeferWindowPos(moves);
    // A path cut to its width is cut again for the new one.
    for (const auto& [control, window] : m_controls)
        if (window && control->Template().elidedPath)
            ::InvalidateRect(window, nullptr, TRUE);
}

// Centres the window over its owner, or in the work area if the owner is hidden or minimised, and
// then keeps it on the owner's screen.
void Win32NativeDialog::Show() {
    if (!m_window)
        return;
    RECT frame;
    ::GetWindowRect(m_window, &frame);
    RECT around = WorkArea(m_window);
    if (m_owner && ::IsWindowVisible(m_owner) && !::IsIconic(m_owner))
        ::GetWindowRect(m_owner, &around);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const RECT area = WorkArea(m_owner ? m_owner : m_window);
    int x = (around.left + around.right - width) / 2;
    int y = (around.top + around.bottom - height) / 2;
    // The upper bound is never below the lower one, as clamp requires. A window 2000 wide in an
    // area from 0 to 1920 would give -80, so 0 is used and its left edge stays visible.
    x = std::clamp<int>(x, area.left, std::max<int>(area.left, area.right - width));
    y = std::clamp<int>(y, area.top, std::max<int>(area.top, area.bottom - height));
    ::SetWindowPos(m_window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::ShowWindow(m_window, SW_SHOW);
    ::SetForegroundWindow(m_window);
}

void Win32NativeDialog::Hide() {
    if (!m_window)
        return;
    ::ShowWindow(m_window, SW_HIDE);
    // Keyboard focus goes back to the window that opened this one.
    if (m_owner)
        ::SetActiveWindow(m_owner);
}

void Win32NativeDialog::ControlChanged(const Control& control) {
    for (const auto& [model, window] : m_controls) {
        if (model != &control || !window)
            continue;
        // The old value is put back rather than false, so a change shown from within another one
        // does not end the outer one's protection too early.
        const bool was = m_updating;
        m_updating = true;
        ShowControl(control, window);
        m_updating = was;
        return;
    }
}

void Win32NativeDialog::SetTitle(const std::string& title) {
    if (m_window)
        ::SetWindowTextW(m_window, WideText(title).c_str());
}

// Each size has its own slot, 0 for small and 1 for big, and setting an icon again replaces only
// that one.
void Win32NativeDialog::SetIcon(int iconId, bool big) {
    if (!m_window)
        return;
    HICON& icon = m_icons[big ? 1 : 0];
    if (icon)
        ::DestroyIcon(icon);
    const UINT dpi = DpiOf(m_window);
    // 32 and 16 pixels at 96 dpi become 48 and 24 at 144.
    const int size =
        big ? ::MulDiv(32, static_cast<int>(dpi), 96) : ::MulDiv(16, static_cast<int>(dpi), 96);
    // The slot keeps only what was loaded here, null on failure. The system's standard icon is
    // shared and must not be destroyed, so it is sent to the window but not stored.
    icon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconId),
                                           IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    ::SendMessageW(m_window, WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                   reinterpret_cast<LPARAM>(icon ? icon : ::LoadIconW(nullptr, IDI_APPLICATION)));
}

void Win32NativeDialog::AppendMenuSeparator() {
    // FALSE asks for this window's own copy of the system menu, which may be changed; TRUE would
    // reset it and lose the items added so far.
    if (HMENU menu = m_window ? ::GetSystemMenu(m_window, FALSE) : nullptr)
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
}

// The id has to be below 0xF000, or Handle would take a click on the item for one of the system's
// commands and not pass it on.
void Win32NativeDialog::AppendMenuItem(unsigned commandId, const std::string& text) {
    if (HMENU menu = m_window ? ::GetSystemMenu(m_window, FALSE) : nullptr)
        ::AppendMenuW(menu, MF_STRING, commandId, WideText(text).c_str());
}

void Win32NativeDialog::Minimize() {
    if (m_window)
        ::ShowWindow(m_window, SW_MINIMIZE);
}

bool Win32NativeDialog::IsIconic() const {
    return m_window && ::IsIconic(m_window);
}

// The client area without the frame, in unscaled pixels. Adding 0.5 rounds to the nearest: 1000
// pixels at scale 1.5 give 667.
WindowSize Win32NativeDialog::GetWindowSize() const {
    if (!m_window)
        return {};
    RECT client;
    ::GetClientRect(m_window, &client);
    const double scale = Scale();
    return WindowSize{static_cast<int>(client.right / scale + 0.5),
                      static_cast<int>(client.bottom / scale + 0.5)};
}

// Takes a client size as GetWindowSize gives it. Windows of fixed size ignore the call.
void Win32NativeDialog::SetWindowSize(WindowSize size) {
    if (!m_window || !m_dialog.Template().resizable)
        return;
    const double scale = Scale();
    const RECT area = WorkArea(m_window);
    RECT base{0, 0, m_dialog.Template().width, m_dialog.Template().height};
    ::MapDialogRect(m_window, &base);
    // Kept between the window's smallest size and the screen's free area, frame included.
    const SIZE frame = WindowSizeForClient(m_window, SIZE{0, 0});
    LONG width = static_cast<LONG>(size.width * scale + 0.5);
    LONG height = static_cast<LONG>(size.height * scale + 0.5);
    // The lower limit is applied last, so on a screen too small for the template the template's
    // size wins. With an area 1920 wide and 16 pixels of frame, a request for 2000 becomes 1904.
    width = std::max(std::min(width, area.right - area.left - frame.cx), base.right);
    height = std::max(std::min(height, area.bottom - area.top - frame.cy), base.bottom);
    // The limits above are for the client area, while SetWindowPos takes the outer size. Its
    // WM_SIZE then leads to Place, which moves the controls.
    const SIZE window = WindowSizeForClient(m_window, SIZE{width, height});
    ::SetWindowPos(m_window, nullptr, 0, 0, window.cx, window.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A disabled window gets neither mouse nor keyboard input. The destructor of a window it owns
// enables it again by itself.
void Win32NativeDialog::SetInputEnabled(bool enabled) {
    if (m_window)
        ::EnableWindow(m_window, enabled ? TRUE : FALSE);
}

} // namespace platform::win32
