#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

class Recorder : public Window {
public:
    void WindowProc(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        received.push_back(Message{GetSafeHwnd(), message, wParam, lParam});
    }
    std::vector<Message> received;
};

class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMessageQueue();
        SetBackend(&backend);
    }
    void TearDown() override {
        ResetMessageQueue();
        SetBackend(nullptr);
    }
    HeadlessBackend backend;
};

TEST_F(MessageQueueTest, PostsFromManyThreadsAllArriveInOrderPerThread) {
    Recorder window;
    constexpr int threads = 8, perThread = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                PostMessage(window.GetSafeHwnd(), WM_USER + 100, static_cast<std::uintptr_t>(t), i);
        });
    for (auto& poster : posters)
        poster.join();

    Message msg;
    while (PeekMessage(msg))
        DispatchMessage(msg);
    ASSERT_EQ(window.received.size(), static_cast<std::size_t>(threads * perThread));
    std::map<std::uintptr_t, std::intptr_t> last;
    for (const Message& m : window.received) {
        auto [it, first] = last.try_emplace(m.wParam, m.lParam);
        if (!first) {
            EXPECT_EQ(m.lParam, it->second + 1) << "thread " << m.wParam;
            it->second = m.lParam;
        }
    }
}

// A long-running handler pumps on its own: it must see the quit request, and what was posted
// after it stays queued for the outer loop.
TEST_F(MessageQueueTest, NestedPumpTakesQuitAndLeavesLaterMessagesQueued) {
    Recorder window;
    PostMessage(window.GetSafeHwnd(), WM_USER + 1);
    platform::PostQuitMessage(0);
    PostMessage(window.GetSafeHwnd(), WM_USER + 2);

    bool sawQuit = false;
    Message msg;
    while (PeekMessage(msg)) {
        if (msg.message == WM_QUIT) {
            sawQuit = true;
            break;
        }
        DispatchMessage(msg);
    }
    EXPECT_TRUE(sawQuit);
    ASSERT_EQ(window.received.size(), 1u);
    ASSERT_TRUE(PeekMessage(msg));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_FALSE(PeekMessage(msg));
}

TEST_F(MessageQueueTest, TimersTickThroughThePumpUntilKilled) {
    Recorder window;
    SetTimer(window.GetSafeHwnd(), 1, 20ms);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (window.received.size() < 3 && std::chrono::steady_clock::now() < until) {
        Message msg;
        if (PeekMessage(msg))
            DispatchMessage(msg);
        else
            WaitMessage(1s);
    }
    ASSERT_EQ(window.received.size(), 3u);
    for (const Message& m : window.received) {
        EXPECT_EQ(m.message, WM_TIMER);
        EXPECT_EQ(m.wParam, 1u);
    }
    KillTimer(window.GetSafeHwnd(), 1);
    std::this_thread::sleep_for(50ms);
    Message msg;
    EXPECT_FALSE(PeekMessage(msg));
}

TEST_F(MessageQueueTest, WaitEndsWhenAnotherThreadPosts) {
    Recorder window;
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        PostMessage(window.GetSafeHwnd(), WM_USER);
    });
    // Without the wake-up this would sit out the whole minute.
    const auto start = std::chrono::steady_clock::now();
    Message msg;
    while (!PeekMessage(msg) && std::chrono::steady_clock::now() - start < 60s)
        WaitMessage(60s);
    poster.join();
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(MessageQueueTest, WakeListenersHearPostsUntilRemoved) {
    std::atomic<int> heard{0};
    const int token = AddWakeListener([&] { ++heard; });
    PostMessage(NoWindow, WM_USER);
    EXPECT_EQ(heard.load(), 1);
    RemoveWakeListener(token);
    PostMessage(NoWindow, WM_USER);
    EXPECT_EQ(heard.load(), 1);
}

TEST_F(MessageQueueTest, MessagesForGoneWindowsAndThreadMessagesAreDropped) {
    WindowHandle gone;
    {
        Recorder window;
        gone = window.GetSafeHwnd();
    }
    Recorder other; // a new window never takes an old handle
    EXPECT_NE(other.GetSafeHwnd(), gone);
    EXPECT_FALSE(DispatchMessage(Message{gone, WM_USER, 0, 0}));
    EXPECT_FALSE(DispatchMessage(Message{NoWindow, WM_USER, 0, 0}));
    EXPECT_TRUE(other.received.empty());
}

} // namespace
