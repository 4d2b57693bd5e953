#include "platform/Console.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <windows.h>

namespace platform {

bool IsTerminal(std::FILE* stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))), &mode);
}

namespace {

UINT g_consoleCodePage = 0;

void RestoreConsoleCodePage() {
    ::SetConsoleOutputCP(g_consoleCodePage);
}

} // namespace

// The console is shared with the shell that started the program: its code page is given back
// at the end.
void PrepareConsoleOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    const UINT current = ::GetConsoleOutputCP();
    if (current == 0 || current == CP_UTF8 || !::SetConsoleOutputCP(CP_UTF8))
        return;
    g_consoleCodePage = current;
    std::atexit(RestoreConsoleCodePage);
}

// The system calls the handler on a thread it makes for each event. One set of events is
// watched at a time, as on Linux, where the signals belong to the process.
struct ConsoleStopEvents::Watch {
    static std::mutex mutex;
    static std::condition_variable released;
    static ConsoleStopEvents* current;

    static BOOL WINAPI Handler(DWORD event) {
        int number = 0;
        switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            number = kInterruptSignal;
            break;
        case CTRL_CLOSE_EVENT:
            number = kHangUpSignal;
            break;
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            number = kTerminateSignal;
            break;
        default:
            return FALSE;
        }
        std::unique_lock lock(mutex);
        if (!current)
            return FALSE;
        current->Deliver(number);
        // The system ends the process once the handler of a close, log-off or shut-down
        // returns (or after about five seconds): wait, within that, for the program to finish
        // cancelling, so that what it was writing is left as after Ctrl+C.
        if (number != kInterruptSignal)
            released.wait_for(lock, std::chrono::seconds(4), [] { return current == nullptr; });
        return TRUE;
    }
};

std::mutex ConsoleStopEvents::Watch::mutex;
std::condition_variable ConsoleStopEvents::Watch::released;
ConsoleStopEvents* ConsoleStopEvents::Watch::current = nullptr;

ConsoleStopEvents::ConsoleStopEvents(std::function<void(int)> onStop)
    : m_onStop(std::move(onStop)), m_watch(std::make_unique<Watch>()) {
    {
        std::lock_guard guard(Watch::mutex);
        Watch::current = this;
    }
    ::SetConsoleCtrlHandler(&Watch::Handler, TRUE);
}

ConsoleStopEvents::~ConsoleStopEvents() {
    {
        std::lock_guard guard(Watch::mutex);
        Watch::current = nullptr;
    }
    Watch::released.notify_all();
    ::SetConsoleCtrlHandler(&Watch::Handler, FALSE);
}

} // namespace platform
