#include "platform/MessageQueue.h"

#include "platform/Backend.h"
#include "platform/Window.h"

#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    std::chrono::milliseconds period;
    Clock::time_point due;
};

struct Queue {
    std::mutex mutex;
    std::deque<Message> posted;
    // Listeners are called under their own lock, so one that is removed is never called after
    // RemoveWakeListener returns (it may own a handle that is about to be freed).
    std::mutex listenerMutex;
    std::vector<std::pair<int, std::function<void()>>> wakeListeners;
    int nextToken = 1;
    // Timers live on the UI thread only, but share the lock for simplicity.
    std::map<std::pair<WindowHandle, unsigned>, Timer> timers;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

void NotifyWaiters(Queue& q) {
    {
        std::lock_guard lock(q.listenerMutex);
        for (auto& entry : q.wakeListeners)
            entry.second();
    }
    GetBackend().Wake();
}

} // namespace

bool PostMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                 std::intptr_t lParam) {
    Queue& q = TheQueue();
    // Waiters are woken before the message can be taken: a detached worker's last act is its
    // post, and once the UI thread has its message nothing may still be touching the back end
    // it is about to free.
    std::lock_guard lock(q.mutex);
    q.posted.push_back(Message{window, message, wParam, lParam});
    NotifyWaiters(q);
    return true;
}

void PostQuitMessage(int exitCode) {
    PostMessage(NoWindow, WM_QUIT, static_cast<std::uintptr_t>(exitCode), 0);
}

bool PeekMessage(Message& out) {
    GetBackend().ServeEvents();
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    if (!q.posted.empty()) {
        out = q.posted.front();
        q.posted.pop_front();
        return true;
    }
    // Like Windows, a timer yields at most one pending WM_TIMER however late the pump is.
    const auto now = Clock::now();
    for (auto& [key, timer] : q.timers) {
        if (timer.due <= now) {
            timer.due = now + timer.period;
            out = Message{key.first, WM_TIMER, key.second, 0};
            return true;
        }
    }
    return false;
}

void WaitMessage(std::chrono::milliseconds timeout) {
    Queue& q = TheQueue();
    {
        std::lock_guard lock(q.mutex);
        if (!q.posted.empty())
            return;
        const auto now = Clock::now();
        for (auto& [key, timer] : q.timers) {
            if (timer.due <= now)
                return;
            const auto untilDue = std::chrono::ceil<std::chrono::milliseconds>(timer.due - now);
            if (timeout.count() < 0 || untilDue < timeout)
                timeout = untilDue;
        }
    }
    GetBackend().WaitForEvents(timeout);
}

bool DispatchMessage(const Message& message) {
    if (message.window == NoWindow)
        return false;
    Window* window = FindWindow(message.window);
    if (!window)
        return false;
    window->WindowProc(message.message, message.wParam, message.lParam);
    return true;
}

void SetTimer(WindowHandle window, unsigned id, std::chrono::milliseconds period) {
    Queue& q = TheQueue();
    {
        std::lock_guard lock(q.mutex);
        q.timers[{window, id}] = Timer{period, Clock::now() + period};
    }
    GetBackend().Wake();
}

void KillTimer(WindowHandle window, unsigned id) {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.timers.erase({window, id});
}

int AddWakeListener(std::function<void()> listener) {
    Queue& q = TheQueue();
    std::lock_guard lock(q.listenerMutex);
    const int token = q.nextToken++;
    q.wakeListeners.emplace_back(token, std::move(listener));
    return token;
}

void RemoveWakeListener(int token) {
    Queue& q = TheQueue();
    std::lock_guard lock(q.listenerMutex);
    std::erase_if(q.wakeListeners, [token](const auto& entry) { return entry.first == token; });
}

void ResetMessageQueue() {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.posted.clear();
    q.timers.clear();
}

} // namespace platform
