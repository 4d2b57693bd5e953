#pragma once
// Put before every Kestrune source on Windows (the compiler's -include): the system's headers
// come first, once, and the macros among their names that Kestrune's own names share (the
// window layer's WM_TIMER, IDOK, PostMessage, ...; the store's RegOpenKey; min and max) are
// taken back (WindowsNamesTakenBack.h), so that a later #include of <windows.h>, by libcurl's
// headers for instance, changes nothing. Win32 code calls the functions by their W names.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// Nothing here draws: GDI's names (Rectangle, Polygon...) stay Kestrune's.
#ifndef NOGDI
#define NOGDI
#endif
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/WindowsNamesTakenBack.h"
