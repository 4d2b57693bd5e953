/*
 * Empties the UI thread's message queue during a fetch, keeping worker reports from the window.
 */
#include "download/FetchEngine.h"

#include "platform/MessageQueue.h"

namespace download {

int PumpFetchMessages(FetchState& state, FetchEvents& events) {
    platform::Message message;
    while (platform::PeekMessage(message)) {
        if (message.message == platform::WM_QUIT)
            return 1;
        // Dispatched as well, a report could be counted twice.
        if (message.message == WM_WORKER_DONE) {
            CountWorkerDone(state, events);
            continue;
        }
        platform::DispatchMessage(message);
    }
    return 0;
}

} // namespace download
