#pragma once
// The window on Windows: Win32 itself behind the layer. Dialogs are the system's own, made from
// in-memory templates of the layer's templates, with the system's controls (the IP address
// control, the list view, progress bars) and a map control of its own drawn with GDI+. The
// layer's message loop serves the system's messages, so a handler that pumps (a fetch) keeps
// the window painted and responsive. Make it on the thread that runs the dialogs.

#include "platform/Backend.h"

#include <atomic>
#include <memory>

namespace platform {

class Win32Backend : public Backend {
public:
    Win32Backend();
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    std::unique_ptr<NativeDialog> CreateNativeDialog(Dialog& dialog, const DialogTemplate& tmpl,
                                                     Dialog* parent) override;
    void MessageBox(WindowHandle owner, const std::string& text, const std::string& title) override;
    bool AskYesNo(WindowHandle owner, const std::string& text, const std::string& title) override;
    std::optional<std::string> BrowseForFolder(const std::string& title) override;
    std::optional<std::string> BrowseForFile(const std::string& title,
                                             const std::string& start) override;
    bool OpenWithDesktop(const std::string& path) override;
    void SetCursor(Cursor cursor) override;
    void ServeEvents() override;
    void WaitForEvents(std::chrono::milliseconds timeout) override;
    void Wake() override;

    bool WaitCursorShown() const { return m_waitCursor; }

    struct System; // the system's handles, in Win32Backend.cpp

private:
    std::unique_ptr<System> m_system;
    bool m_waitCursor = false;
};

// A program of the window subsystem starts without a console: when standard output and error
// lead nowhere and the program that started it has a console, they are led there.
void UseParentConsole();

} // namespace platform
