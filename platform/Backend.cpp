#include "platform/Backend.h"

#include <atomic>
#include <thread>

namespace platform {
namespace {

// Until main() installs a back end, a silent one keeps the layer usable (workers may post
// before any window exists, and the settings store needs no window at all).
class NullBackend final : public Backend {
public:
    std::unique_ptr<NativeDialog> CreateNativeDialog(Dialog&, const DialogTemplate&,
                                                     Dialog*) override {
        return nullptr;
    }
    void MessageBox(WindowHandle, const std::string&, const std::string&) override {}
    // No one to ask: the cautious answer.
    bool AskYesNo(WindowHandle, const std::string&, const std::string&) override { return false; }
    std::optional<std::string> BrowseForFolder(const std::string&) override { return {}; }
    std::optional<std::string> BrowseForFile(const std::string&, const std::string&) override {
        return {};
    }
    bool OpenWithDesktop(const std::string&) override { return false; }
    void SetCursor(Cursor) override {}
    void ServeEvents() override {}
    void WaitForEvents(std::chrono::milliseconds timeout) override {
        std::this_thread::sleep_for(timeout.count() < 0 ? std::chrono::milliseconds(10) : timeout);
    }
    void Wake() override {}
};

NullBackend g_nullBackend;
std::atomic<Backend*> g_backend{&g_nullBackend};

} // namespace

void SetBackend(Backend* backend) {
    g_backend.store(backend ? backend : &g_nullBackend);
}

Backend& GetBackend() {
    return *g_backend.load();
}

} // namespace platform
