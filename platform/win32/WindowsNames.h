#pragma once
// Put before every Kestrune source on Windows (the compiler's -include): the system's headers
// come first, once, and the macros among their names that Kestrune's own names share (the
// window layer's WM_TIMER, IDOK, PostMessage, ...; the store's RegOpenKey; min and max) are
// taken back, so that a later #include of <windows.h>, by libcurl's headers for instance, changes
// nothing. Win32 code calls the functions by their W names.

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

#undef AddJob
#undef BN_CLICKED
#undef DeleteFile
#undef DispatchMessage
#undef EM_GETSEL
#undef EN_CHANGE
#undef FindWindow
#undef GetCurrentDirectory
#undef GetDlgItemText
#undef GetMessage
#undef GetWindowText
#undef GetWindowTextLength
#undef IDCANCEL
#undef IDOK
#undef MessageBox
#undef PeekMessage
#undef PostMessage
#undef RegCreateKey
#undef RegOpenKey
#undef RegQueryValue
#undef RegSetValue
#undef SC_CLOSE
#undef SC_MINIMIZE
#undef SC_RESTORE
#undef SetCurrentDirectory
#undef SetDlgItemText
#undef SetWindowText
#undef WM_CLOSE
#undef WM_COMMAND
#undef WM_PAINT
#undef WM_QUIT
#undef WM_SYSCOMMAND
#undef WM_TIMER
#undef WM_USER
#undef near
#undef far
#undef ERROR
