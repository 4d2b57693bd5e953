#pragma once
// The post-processing workers of a fetch: at most MaxWorkers at once, and a download that finds
// no free slot waits with the others, the lowest plan index starting first, whichever download
// came in last. The counters live in the fetch's state, which the front ends show.

#include "download/FetchEvents.h"
#include "download/FetchState.h"

#include <functional>

namespace download {

inline constexpr int MaxWorkers = 10;

class FetchHost;

class WorkerSlots {
public:
    WorkerSlots(FetchState& state, FetchHost& host, FetchEvents& events)
        : s(state), host(host), events(events) {}

    // A download that has arrived: its worker starts now, or it waits for a slot.
    void Add(TileJob& job);
    // Starts waiting workers while slots are free; `beforeEach` (when set) runs before each.
    void Fill(const std::function<void()>& beforeEach = {});
    // Until every started worker has reported; `pump` serves the window meanwhile.
    void WaitForAll(const std::function<void()>& pump);

private:
    void Start(TileJob& job);
    void StartFirstWaiting();

    FetchState& s;
    FetchHost& host;
    FetchEvents& events;
};

} // namespace download
