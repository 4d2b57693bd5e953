#pragma once
// The back end without a window: controls are only their values, message boxes go to standard
// error as "<title>: <text>", timers fire when the pump finds them due. The CLI and the tests
// drive the same dialog logic through it.

#include "platform/Backend.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class HeadlessBackend : public Backend {
public:
    struct Box {
        std::string title;
        std::string text;
        bool question = false; // a Yes/No question rather than a message
        bool answer = false;   // for a question: whether it was answered Yes
    };

    HeadlessBackend();
    ~HeadlessBackend() override;

    std::unique_ptr<NativeDialog> CreateNativeDialog(Dialog& dialog, const DialogTemplate& tmpl,
                                                     Dialog* parent) override;
    void MessageBox(WindowHandle owner, const std::string& text, const std::string& title) override;
    bool AskYesNo(WindowHandle owner, const std::string& text, const std::string& title) override;
    std::optional<std::string> BrowseForFolder(const std::string& title) override;
    std::optional<std::string> BrowseForFile(const std::string& title,
                                             const std::string& start) override;
    void SetCursor(Cursor cursor) override;
    void ServeEvents() override {}
    void WaitForEvents(std::chrono::milliseconds timeout) override;
    void Wake() override;
    void DialogShown(Dialog& dialog) override;

    // What the next folder chooser returns (nullopt: the user cancels), and the title it had.
    void SetFolderChoice(std::optional<std::string> choice) { m_folderChoice = std::move(choice); }
    const std::string& LastBrowseTitle() const { return m_browseTitle; }
    // The same for the file chooser.
    void SetFileChoice(std::optional<std::string> choice) { m_fileChoice = std::move(choice); }
    // Answers every question (kept in Boxes() with its answer); without one, each is answered
    // No, the answer that starts nothing.
    void OnQuestion(std::function<bool(const Box&)> answer) { m_answer = std::move(answer); }
    // Called whenever a static text changes: the CLI prints status lines from it.
    void OnStaticTextChanged(std::function<void(int id, const std::string& text)> observer) {
        m_textObserver = std::move(observer);
    }
    // Called when a dialog is shown, so a test can act as its user.
    void OnDialogShown(std::function<void(Dialog&)> hook) { m_shownHook = std::move(hook); }
    // Message boxes are also kept here; `quiet` stops them reaching standard error.
    const std::vector<Box>& Boxes() const { return m_boxes; }
    void ClearBoxes() { m_boxes.clear(); }
    void SetQuiet(bool quiet) { m_quiet = quiet; }
    Cursor CurrentCursor() const { return m_cursor; }
    // Nothing is opened: the paths asked for are kept, in order.
    bool OpenWithDesktop(const std::string& path) override {
        m_opened.push_back(path);
        return true;
    }
    const std::vector<std::string>& Opened() const { return m_opened; }

    void NotifyTextChanged(int id, const std::string& text) {
        if (m_textObserver)
            m_textObserver(id, text);
    }

private:
    std::vector<std::string> m_opened;
    std::mutex m_mutex;
    std::condition_variable m_wakeup;
    bool m_woken = false;
    std::optional<std::string> m_folderChoice;
    std::string m_browseTitle;
    std::optional<std::string> m_fileChoice;
    std::function<bool(const Box&)> m_answer;
    std::function<void(int, const std::string&)> m_textObserver;
    std::function<void(Dialog&)> m_shownHook;
    std::vector<Box> m_boxes;
    bool m_quiet = false;
    Cursor m_cursor = Cursor::Arrow;
};

} // namespace platform
