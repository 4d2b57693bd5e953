#pragma once
// The console a command-line program runs in: whether its output is a terminal, and the events
// by which its user asks it to stop (Ctrl+C; on Linux SIGINT, SIGTERM and SIGHUP, on Windows
// Ctrl+C, Ctrl+Break and the console's close, log-off and shut-down).

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

namespace platform {

// The numbers the stop events carry on every system, as a program's exit status tells them
// (128 + the number).
inline constexpr int kHangUpSignal = 1;
inline constexpr int kInterruptSignal = 2;
inline constexpr int kTerminateSignal = 15;

bool IsTerminal(std::FILE* stream);

// Makes what the program writes reach its console and its files as written, until it ends: its
// UTF-8 text shown as such and "\n" kept as it is, the same bytes as on Linux (Windows' console
// otherwise reads its own code page, and its C run-time writes "\r\n"). Nothing to do on Linux.
void PrepareConsoleOutput();

// While it lives, a stop event calls `onStop` with its number, on a thread of its own, instead
// of ending the program. Make it before any other thread: on Linux the threads made after it
// inherit the blocked signals, so none of them is interrupted by one.
class ConsoleStopEvents {
public:
    explicit ConsoleStopEvents(std::function<void(int)> onStop);
    ~ConsoleStopEvents();
    ConsoleStopEvents(const ConsoleStopEvents&) = delete;
    ConsoleStopEvents& operator=(const ConsoleStopEvents&) = delete;

    // The first event that came, 0 while none did.
    int First() const { return m_first.load(); }

    struct Watch; // the system's part

private:
    void Deliver(int number);
    std::function<void(int)> m_onStop;
    std::atomic<int> m_first{0};
    std::unique_ptr<Watch> m_watch;
};

} // namespace platform
