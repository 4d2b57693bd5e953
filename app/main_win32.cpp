// The window on Windows: Win32 back end, then the application as it always runs.

#include "app/KestruneApp.h"
#include "app/WindowOptions.h"
#include "platform/win32/Win32Backend.h"

#include <cstdio>

int main(int argc, char** argv) {
    // Answered before any window is made; a program of the window subsystem writes them to the
    // console it was started from.
    platform::UseParentConsole();
    if (const auto status = AnswerWithoutWindow(argc, argv, stdout, kWindowsUsageNote))
        return *status;
    platform::Win32Backend backend;
    platform::SetBackend(&backend);
    CKestruneApp app;
    app.InitInstance();
    platform::SetBackend(nullptr);
    return 0;
}
