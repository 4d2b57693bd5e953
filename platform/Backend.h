#pragma once
// What a window system must supply to the layer. Exactly one back end is installed, by main()
// of the GUI (Qt) or of the CLI and the tests (headless). Everything here is called on the UI
// thread, except Wake().

#include "platform/Message.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Control;
class Dialog;
struct DialogTemplate;

enum class Cursor { Arrow, Wait };

// A window's size in logical pixels.
struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The native side of one dialog: it shows the dialog's controls and reports user input back
// through the Dialog (which posts WM_COMMAND and friends).
class NativeDialog {
public:
    virtual ~NativeDialog() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // A control's value (text, enabled, check, progress) changed in the model: show it.
    virtual void ControlChanged(const Control& control) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // Installs a resource icon as the window's big or small icon.
    virtual void SetIcon(int iconId, bool big) = 0;
    // The window menu (the system menu on Windows): the toolkit's nearest equivalent.
    virtual void AppendMenuSeparator() = 0;
    virtual void AppendMenuItem(unsigned commandId, const std::string& text) = 0;
    virtual void Minimize() = 0;
    virtual bool IsIconic() const = 0;
    // The window's size; a resizable window takes a new one, kept between its smallest size and
    // the screen.
    virtual WindowSize GetWindowSize() const = 0;
    virtual void SetWindowSize(WindowSize size) = 0;
    // While a modal child runs, its parent takes no input.
    virtual void SetInputEnabled(bool enabled) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<NativeDialog>
    CreateNativeDialog(Dialog& dialog, const DialogTemplate& tmpl, Dialog* parent) = 0;
    // Modal box with an OK button. owner may be NoWindow.
    virtual void MessageBox(WindowHandle owner, const std::string& text,
                            const std::string& title) = 0;
    // Modal question with Yes and No buttons: true for Yes. owner may be NoWindow.
    virtual bool AskYesNo(WindowHandle owner, const std::string& text,
                          const std::string& title) = 0;
    // The folder chooser; nullopt when cancelled.
    virtual std::optional<std::string> BrowseForFolder(const std::string& title) = 0;
    // A chooser of one existing file; nullopt when cancelled. `start` is where it opens (a file
    // or a folder; empty: the working directory).
    virtual std::optional<std::string> BrowseForFile(const std::string& title,
                                                     const std::string& start) = 0;
    // Opens a file or folder with the desktop's default program for it; false when none could.
    virtual bool OpenWithDesktop(const std::string& path) = 0;
    virtual void SetCursor(Cursor cursor) = 0;
    // Serves pending toolkit events without blocking.
    virtual void ServeEvents() = 0;
    // Blocks until a toolkit event arrives, Wake() is called or the timeout passes
    // (negative: no limit).
    virtual void WaitForEvents(std::chrono::milliseconds timeout) = 0;
    // Safe from any thread: ends a WaitForEvents in progress or the next one.
    virtual void Wake() = 0;
    // Called when a dialog has been shown and its OnInitDialog has run; tests use it to act as
    // the user of a modal dialog.
    virtual void DialogShown(Dialog& dialog) { (void)dialog; }
};

void SetBackend(Backend* backend);
Backend& GetBackend();

} // namespace platform
