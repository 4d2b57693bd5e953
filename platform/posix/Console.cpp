#include "platform/Console.h"

#include <csignal>
#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

namespace platform {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

void PrepareConsoleOutput() {
}

// The signals are taken by a thread of its own through a signalfd; the thread sleeps until a
// signal comes or the events are no longer wanted, and wakes at once for either.
struct ConsoleStopEvents::Watch {
    sigset_t signals{};
    sigset_t previousMask{};
    int signalFd = -1;
    int stopFd = -1;
    std::thread thread;

    void Run(ConsoleStopEvents& owner) {
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                return;
            signalfd_siginfo info{};
            if (fds[0].revents && ::read(signalFd, &info, sizeof info) == sizeof info)
                owner.Deliver(static_cast<int>(info.ssi_signo));
        }
    }
};

static_assert(SIGHUP == kHangUpSignal && SIGINT == kInterruptSignal && SIGTERM == kTerminateSignal);

ConsoleStopEvents::ConsoleStopEvents(std::function<void(int)> onStop)
    : m_onStop(std::move(onStop)), m_watch(std::make_unique<Watch>()) {
    Watch& watch = *m_watch;
    sigemptyset(&watch.signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&watch.signals, signal);
    pthread_sigmask(SIG_BLOCK, &watch.signals, &watch.previousMask);
    watch.signalFd = ::signalfd(-1, &watch.signals, SFD_CLOEXEC);
    watch.stopFd = ::eventfd(0, EFD_CLOEXEC);
    watch.thread = std::thread([this] { m_watch->Run(*this); });
}

ConsoleStopEvents::~ConsoleStopEvents() {
    Watch& watch = *m_watch;
    const std::uint64_t one = 1;
    if (::write(watch.stopFd, &one, sizeof one) < 0) {
        // Nothing else would wake the thread; it still ends when the process does.
    }
    watch.thread.join();
    ::close(watch.signalFd);
    ::close(watch.stopFd);
    pthread_sigmask(SIG_SETMASK, &watch.previousMask, nullptr);
}

} // namespace platform
