#pragma once
// Window messages: the numbers the dialog logic was written against, and the record that travels
// through the UI thread's queue.

#include <cstdint>

namespace platform {

// A window of the layer. 0 is no window; a handle whose window is gone is simply ignored.
using WindowHandle = std::uint32_t;
inline constexpr WindowHandle NoWindow = 0;

inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_QUIT = 0x0012;
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned WM_SYSCOMMAND = 0x0112;
inline constexpr unsigned WM_TIMER = 0x0113;
inline constexpr unsigned WM_USER = 0x0400;

// Notification codes carried in the high word of a WM_COMMAND's wParam.
inline constexpr unsigned BN_CLICKED = 0;
inline constexpr unsigned EN_CHANGE = 0x0300;

// The lParam of a WM_COMMAND for IDOK or IDCANCEL that the Enter or Escape key sent.
inline constexpr std::intptr_t kKeyboardCommand = 1;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// System commands (WM_SYSCOMMAND wParam).
inline constexpr unsigned SC_MINIMIZE = 0xF020;
inline constexpr unsigned SC_CLOSE = 0xF060;
inline constexpr unsigned SC_RESTORE = 0xF120;

struct Message {
    WindowHandle window = NoWindow;
    unsigned message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

inline constexpr std::uintptr_t MakeCommandParam(int controlId, unsigned code) {
    return (static_cast<std::uintptr_t>(code & 0xFFFFu) << 16) |
           (static_cast<unsigned>(controlId) & 0xFFFFu);
}
inline constexpr int CommandId(std::uintptr_t wParam) {
    return static_cast<int>(wParam & 0xFFFFu);
}
inline constexpr unsigned CommandCode(std::uintptr_t wParam) {
    return static_cast<unsigned>((wParam >> 16) & 0xFFFFu);
}

} // namespace platform
