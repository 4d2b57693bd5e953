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

// What the system's headers name with macros that Kestrune's names share is taken back, the
// layer's message numbers (the same values) among them: Kestrune's headers read after this one
// are then read as everywhere else. The common controls' header builds its own numbers on
// WM_USER: it is read here with the system's, which is taken back again after, for the layer's
// own name. The edit control's EM_GETSEL no layer name shares.
#include "platform/win32/WindowsNamesTakenBack.h"
#define WM_USER 0x0400
#include <commctrl.h>
#undef WM_USER
#ifndef EM_GETSEL
#define EM_GETSEL 0x00B0
#endif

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
