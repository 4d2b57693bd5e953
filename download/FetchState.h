#pragma once
// The whole state of one fetch, owned by the main dialog and worked on by the download engine:
// the plan's jobs and the counters the status lines show, under the dialog's own names.

#include "download/ByteTotals.h"
#include "download/TileJob.h"
#include "download/TileOutcome.h"
#include "planning/AreaShape.h"
#include "planning/AreaValidation.h"

#include <curl/curl.h>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace download {

struct FetchState {
    // A deque, so that appending never moves a job libcurl or a worker holds.
    std::deque<TileJob> m_jobs;
    CURLM* m_multi = nullptr;
    int m_mapsToFetch = 0;
    int m_mapsDownloaded = 0;
    int m_mapsExisting = 0;
    int m_runningWorkers = 0;
    int m_mapsProcessed = 0; // workers that succeeded
    int m_queuedWorkers = 0;

    // What the plan was, for the outcome.
    planning::Area m_area;
    // Where the tiles go, absolute; empty: the working directory.
    std::filesystem::path m_outputDirectory;
    std::shared_ptr<const planning::AreaShape> m_areaShape; // the area within it, or null
    DataType m_dataType = Srtm1;
    std::string m_source;
    std::vector<planning::PlannedTile> m_presentTiles;

    // Kestrune's own bookkeeping.
    int m_transfersFailed = 0;              // failed for a reason other than "not on the server"
    int m_processingFailed = 0;             // workers that failed
    std::map<int, TileJob*> m_waitingJobs;  // downloaded, no worker yet, by plan index
    std::vector<TileJob*> m_jobsWithWorker; // workers started and not yet counted

    // The megabyte counter's sums over m_jobs, for jobs added by AddJob.
    ByteTotals m_bytes;

    // Appends a job for `tile` whose transfer counts in m_bytes from its estimate on. The state
    // is then held by address and must not move while the job lives.
    TileJob& AddJob(const planning::PlannedTile& tile);

    // Back to the state of a fresh fetch: no job, every counter 0.
    void Reset();

    // Every tile of the plan and how it ended (so far), in plan order.
    FetchOutcome Outcome(bool cancelled) const;
};

// What became of `job` so far, as the outcome gives it; a job still pending counts as cancelled
// when the fetch was.
TileResult ResultOf(const TileJob& job, bool cancelled = false);

} // namespace download
