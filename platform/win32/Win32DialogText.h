#pragma once
// Texts between the layer (UTF-8) and the window system (UTF-16), and the window-message names
// the layer spells itself. Private to the Win32 back end.

// The layer's own message numbers are declared before windows.h makes macros of the same names.
#include "platform/Message.h"

#include <string>
#include <string_view>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The message numbers the layer spells itself may have been taken back from windows.h (see
// WindowsNames.h). The common controls' header builds its own numbers on WM_USER: it is read
// here with the system's, which is left undefined again after, for the layer's own name. The
// edit control's EM_GETSEL no layer name shares.
#ifndef WM_USER
#define WM_USER 0x0400
#define KESTRUNE_WM_USER_LENT
#endif
#include <commctrl.h>
#ifdef KESTRUNE_WM_USER_LENT
#undef WM_USER
#undef KESTRUNE_WM_USER_LENT
#endif
#ifndef EM_GETSEL
#define EM_GETSEL 0x00B0
#endif

// windows.h names its A/W pairs with macros that would rename the layer's own functions.
#undef DispatchMessage
#undef FindWindow
#undef GetWindowText
#undef MessageBox
#undef PeekMessage
#undef PostMessage
#undef SetWindowText

namespace platform::win32 {

// Text that is not UTF-8 keeps its valid parts; a bad byte becomes U+FFFD, as the window would
// show it anyway.
std::wstring WideText(std::string_view utf8);
std::string Utf8Text(std::wstring_view wide);

// A window's whole text, as UTF-8.
std::string WindowTextOf(HWND window);

// Line ends as an edit control shows them: every "\n" becomes "\r\n".
std::wstring WithCrLf(std::wstring_view text);

} // namespace platform::win32
