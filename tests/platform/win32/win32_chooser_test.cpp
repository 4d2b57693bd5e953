// The system's folder chooser runs a loop of its own; while it is open the layer's messages are
// still served (a worker's post, a timer), as they are on Linux, so a fetch's window is never
// left without its messages for as long as the user browses.

#include "platform/Dialog.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

using namespace platform;
using namespace platform::win32;

namespace {

constexpr unsigned kWorkerDone = WM_USER + 100;

HWND g_chooser = nullptr;

// Notes the chooser when it has been made; it is answered once the layer has served the post.
LRESULT CALLBACK SeeChooser(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_INITDIALOG &&
        !Win32NativeDialog::FromWindow(sent->hwnd))
        g_chooser = sent->hwnd;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

class Receiver : public Window {
public:
    void WindowProc(unsigned message, std::uintptr_t, std::intptr_t) override {
        if (message != kWorkerDone || !g_chooser)
            return;
        // The user then types the folder and presses OK.
        HWND field = NameField();
        if (field)
            ::SetWindowTextW(field, folder.wstring().c_str());
        ::PostMessageW(g_chooser, WM_COMMAND, IDOK, 0);
        served = true;
    }
    static HWND NameField() { return ::FindWindowExW(g_chooser, nullptr, L"Edit", nullptr); }
    std::filesystem::path folder;
    std::atomic<bool> served{false};
};

TEST(Win32ChooserTest, AWorkersPostIsServedWhileTheFolderChooserIsOpen) {
    ResetMessageQueue();
    Win32Backend backend;
    SetBackend(&backend);
    Receiver receiver;
    receiver.folder = std::filesystem::temp_directory_path() /
                      ("kestrune-chooser-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(receiver.folder);
    HHOOK hook =
        ::SetWindowsHookExW(WH_CALLWNDPROCRET, &SeeChooser, nullptr, ::GetCurrentThreadId());
    // A worker posts once the chooser is up. Some choosers (Wine's) go into a typed folder on
    // the first OK and empty the name field: the user's second OK then chooses it. Should the
    // chooser still be open after a long while, the worker closes it, so the test fails instead
    // of hanging.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        while (!g_chooser && !done)
            std::this_thread::yield();
        PostMessage(receiver.GetSafeHwnd(), kWorkerDone);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool again = false;
        while (!done && std::chrono::steady_clock::now() < limit) {
            if (receiver.served && !again && ::GetWindowTextLengthW(Receiver::NameField()) == 0) {
                ::PostMessageW(g_chooser, WM_COMMAND, IDOK, 0);
                again = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!done && g_chooser)
            ::PostMessageW(g_chooser, WM_COMMAND, IDCANCEL, 0);
    });
    const std::optional<std::string> picked = backend.BrowseForFolder("Please select a folder.");
    done = true;
    worker.join();
    ::UnhookWindowsHookEx(hook);
    g_chooser = nullptr;
    EXPECT_TRUE(receiver.served) << "the post waited for the chooser to close";
    ASSERT_TRUE(picked);
    EXPECT_TRUE(std::filesystem::equivalent(*picked, receiver.folder)) << *picked;
    std::filesystem::remove(receiver.folder);
    SetBackend(nullptr);
}

} // namespace
