// The macros of the system's headers whose names Kestrune's own names share (the window layer's
// WM_TIMER, IDOK, PostMessage, ...; the store's RegOpenKey; the edit's selection), taken back.
// Read after every place <windows.h> may have made them: first thing in every Kestrune source
// (WindowsNames.h), and in the window back end's own headers, whose sources read <windows.h>
// whole, so that Kestrune's headers read after them (the dialog logic's) mean what they say. The
// layer's constants of the same names have the system's values. No include guard: it is meant
// to be read again.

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
