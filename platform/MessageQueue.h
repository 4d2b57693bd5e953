#pragma once
// The UI thread's message queue: posted messages, the quit request and timers, served by one
// pump. Posting is safe from any thread; everything else belongs to the UI thread.

#include "platform/Message.h"

#include <chrono>
#include <functional>

namespace platform {

// Appends a message for `window` (may be NoWindow: a thread message). Safe from any thread.
// Returns false only when the queue has been shut down.
bool PostMessage(WindowHandle window, unsigned message, std::uintptr_t wParam = 0,
                 std::intptr_t lParam = 0);

// Queues the quit request. It is a message like any other and is seen by whichever pump takes
// it first: the modal loop ends on it, a fetch's own pump takes it as Cancel.
void PostQuitMessage(int exitCode = 0);

// Takes one message without blocking. Toolkit events (paint, input) are served first, so a
// long-running handler that pumps keeps the window alive. Posted messages come before due
// timers; a due timer yields one WM_TIMER (wParam = timer id) and is rearmed.
bool PeekMessage(Message& out);

// Blocks until a message is queued, a toolkit event arrives, a timer falls due or `timeout`
// passes (a negative timeout waits without limit).
void WaitMessage(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

// Hands the message to its window's handler. Thread messages and messages for windows that are
// gone are dropped. Returns whether a window took it.
bool DispatchMessage(const Message& message);

// Timers for a window; a tick arrives as WM_TIMER through PeekMessage. Setting an existing id
// restarts it with the new period.
void SetTimer(WindowHandle window, unsigned id, std::chrono::milliseconds period);
void KillTimer(WindowHandle window, unsigned id);

// Called (from the posting thread) after each post, so a waiter elsewhere, such as a transfer
// loop sleeping in curl_multi_poll, can wake at once. A listener must not post. Once
// RemoveWakeListener has returned, its listener is never called again. Returns a token.
int AddWakeListener(std::function<void()> listener);
void RemoveWakeListener(int token);

// For tests: drops every queued message and timer.
void ResetMessageQueue();

} // namespace platform
