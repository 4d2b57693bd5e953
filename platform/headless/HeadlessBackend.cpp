/*
 * Stands in for a window system by recording what it is asked and giving preset replies. Its
 * dialogs hold only a size and a minimised flag, and pass changes of static controls to the text
 * observer. Messages and questions are added to m_boxes and, unless quiet, printed. Wake and
 * WaitForEvents share one flag under a mutex; the other members have no lock.
 */
#include "platform/headless/HeadlessBackend.h"

#include "platform/Control.h"
#include "platform/Dialog.h"

#include <cstdio>

namespace platform {
namespace {

class HeadlessDialog final : public NativeDialog {
public:
    explicit HeadlessDialog(HeadlessBackend& backend) : m_backend(backend) {}
    void Show() override {}
    void Hide() override {}
    void ControlChanged(const Control& control) override {
        if (control.Kind() == ControlKind::Static)
            m_backend.NotifyTextChanged(control.GetDlgCtrlID(), control.GetWindowText());
    }
    void SetTitle(const std::string&) override {}
    void SetIcon(int, bool) override {}
    void AppendMenuSeparator() override {}
    void AppendMenuItem(unsigned, const std::string&) override {}
    void Minimize() override { m_iconic = true; }
    bool IsIconic() const override { return m_iconic; }
    WindowSize GetWindowSize() const override { return m_size; }
    void SetWindowSize(WindowSize size) override { m_size = size; }
    void SetInputEnabled(bool) override {}

private:
    // A reference, so the back end must outlive the dialogs it creates.
    HeadlessBackend& m_backend;
    bool m_iconic = false;
    WindowSize m_size;
};

} // namespace

HeadlessBackend::HeadlessBackend() = default;
HeadlessBackend::~HeadlessBackend() = default;

std::unique_ptr<NativeDialog> HeadlessBackend::CreateNativeDialog(Dialog&, const DialogTemplate&,
                                                                  Dialog*) {
    return std::make_unique<HeadlessDialog>(*this);
}

void HeadlessBackend::MessageBox(WindowHandle, const std::string& text, const std::string& title) {
    m_boxes.push_back(Box{title, text, false, false});
    if (!m_quiet)
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

bool HeadlessBackend::AskYesNo(WindowHandle, const std::string& text, const std::string& title) {
    Box box{title, text, true, false};
    // The handler runs before the question is stored, so Boxes() does not yet hold it during the
    // call.
    box.answer = m_answer ? m_answer(box) : false;
    m_boxes.push_back(box);
    if (!m_quiet)
        std::fprintf(stderr, "%s: %s [%s]\n", title.c_str(), text.c_str(),
                     box.answer ? "Yes" : "No");
    return box.answer;
}

std::optional<std::string> HeadlessBackend::BrowseForFile(const std::string& title,
                                                          const std::string&) {
    // The choice is not used up: later calls return it too, until SetFileChoice changes it.
    m_browseTitle = title;
    return m_fileChoice;
}

std::optional<std::string> HeadlessBackend::BrowseForFolder(const std::string& title) {
    m_browseTitle = title;
    return m_folderChoice;
}

void HeadlessBackend::SetCursor(Cursor cursor) {
    m_cursor = cursor;
}

void HeadlessBackend::WaitForEvents(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // A negative timeout waits without limit. The flag is tested before sleeping, so a Wake that
    // came earlier ends the wait at once.
    if (timeout.count() < 0)
        m_wakeup.wait(lock, [this] { return m_woken; });
    else
        m_wakeup.wait_for(lock, timeout, [this] { return m_woken; });
    // Several Wakes before this point count as one.
    m_woken = false;
}

void HeadlessBackend::Wake() {
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_wakeup.notify_all();
}

void HeadlessBackend::DialogShown(Dialog& dialog) {
    if (m_shownHook)
        m_shownHook(dialog);
}

} // namespace platform
