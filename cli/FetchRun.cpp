#include "cli/FetchRun.h"

#include "app/MosaicStep.h"
#include "cli/MosaicReport.h"
#include "cli/PlanListing.h"
#include "cli/ProgressLine.h"
#include "cli/Report.h"
#include "cli/TileLines.h"
#include "download/StatusTexts.h"
#include "mosaic/Mosaic.h"
#include "platform/MessageQueue.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

using namespace download;

namespace cli {

namespace {

// Ctrl-C, SIGTERM and SIGHUP press Cancel: the signals are taken by a thread of its own, which
// posts the quit request the fetch's pump takes as Cancel. Made before any other thread, so all
// of them inherit the blocked signals and none is interrupted by them. The thread sleeps until
// a signal comes or the fetch is over, and wakes at once for either.
class CancelOnSignal {
public:
    CancelOnSignal() {
        sigemptyset(&m_signals);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&m_signals, signal);
        pthread_sigmask(SIG_BLOCK, &m_signals, &m_previousMask);
        m_signalFd = ::signalfd(-1, &m_signals, SFD_CLOEXEC);
        m_stopFd = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { Watch(); });
    }
    ~CancelOnSignal() {
        const std::uint64_t one = 1;
        if (::write(m_stopFd, &one, sizeof one) < 0) {
            // Nothing else would wake the thread; it still ends when the process does.
        }
        m_thread.join();
        ::close(m_signalFd);
        ::close(m_stopFd);
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
    }
    CancelOnSignal(const CancelOnSignal&) = delete;
    CancelOnSignal& operator=(const CancelOnSignal&) = delete;

    // The first signal that cancelled the fetch, 0 when none came.
    int Signal() const { return m_signal.load(); }

private:
    void Watch() {
        pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                return;
            signalfd_siginfo info{};
            if (fds[0].revents && ::read(m_signalFd, &info, sizeof info) == sizeof info) {
                int expected = 0;
                m_signal.compare_exchange_strong(expected, static_cast<int>(info.ssi_signo));
                platform::PostQuitMessage(0);
            }
        }
    }

    sigset_t m_signals{};
    sigset_t m_previousMask{};
    int m_signalFd = -1;
    int m_stopFd = -1;
    std::atomic<int> m_signal{0};
    std::thread m_thread;
};

// The fetch as a person follows it: the plan's counts, one line per tile as it ends, and on a
// terminal a live line below them.
class FetchPrinter : public FetchEvents {
public:
    FetchPrinter(const CKestruneDlg& dlg, bool quiet, ProgressLine* live)
        : m_dlg(dlg), m_quiet(quiet), m_live(live) {}

    void OnTransfersBegun() override {
        if (m_quiet)
            return;
        const FetchProgress f = m_dlg.Progress();
        char counts[128];
        const int present = f.present;
        const int toFetch = f.jobs;
        const int planned = present + toFetch;
        std::snprintf(counts, sizeof counts, "%d %s planned: %d present, %d to fetch", planned,
                      planned == 1 ? "tile" : "tiles", present, toFetch);
        Print(counts);
    }
    void OnTransferProgress(const TileJob&) override {
        if (m_live)
            m_live->Update(Figures());
    }
    void OnTransferRetrying(const TileJob& job, int seconds, const std::string& reason) override {
        if (!m_quiet)
            Print(RetryingText(job.plan.code, seconds, reason));
    }
    void OnTransferEnded(const TileJob& job) override {
        if (!job.transfer.downloaded)
            PrintTile(job);
    }
    void OnWorkerEnded(const TileJob& job) override { PrintTile(job); }

private:
    ProgressFigures Figures() const {
        const FetchProgress f = m_dlg.Progress();
        return ProgressFigures{f.downloaded, f.processed, f.toFetch, f.megabytes, f.megabytesTotal};
    }
    void PrintTile(const TileJob& job) {
        if (!m_quiet)
            Print(TileLine(ResultOf(job)));
    }
    void Print(const std::string& line) {
        if (m_live) {
            m_live->PrintAbove(line, Figures());
            return;
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    const CKestruneDlg& m_dlg;
    bool m_quiet;
    ProgressLine* m_live;
};

// Builds the raster of the box once the tiles are on disk; a signal cancels it. Returns false
// when no raster was made; `line` says what became of it.
bool BuildTheMosaic(const FetchOutcome& outcome, const FetchRunOptions& options,
                    const CancelOnSignal& signals, ProgressLine* live, std::string& line,
                    std::string& reportMember) {
    const auto starting = [&] {
        if (options.quiet)
            return;
        if (live)
            live->Clear();
        std::printf("%s\n", kBuildingMosaicText);
        std::fflush(stdout);
    };
    int shownPercent = -1;
    const MosaicStepResult result = RunMosaicStep(
        outcome, options.mosaicPath, starting,
        [&](double fraction) {
            const int percent = static_cast<int>(fraction * 100);
            if (live && percent != shownPercent) {
                shownPercent = percent;
                std::printf("\r\033[K%s %d%%", kBuildingMosaicText, percent);
                std::fflush(stdout);
            }
            return signals.Signal() == 0;
        },
        options.resampling);
    if (live)
        std::printf("\r\033[K");
    line = result.text;
    reportMember = MosaicReportMember(result.details, options.mosaicPath.string());
    return result.built;
}

} // namespace

int ExitStatusOf(const FetchOutcome& outcome, int cancelSignal) {
    if (outcome.cancelled)
        return cancelSignal > 0 ? 128 + cancelSignal : ExitInterrupted;
    if (outcome.Failed() > 0 || outcome.Count(TileOutcome::Cancelled) > 0)
        return ExitSomeTileMissing;
    if (outcome.Count(TileOutcome::Present) + outcome.Count(TileOutcome::Processed) == 0)
        return ExitSomeTileMissing; // nothing found for the box
    return 0;
}

int RunFetch(CKestruneDlg& dlg, FetchRequest request, const FetchRunOptions& options) {
    std::optional<ProgressLine> live;
    if (!options.quiet && ::isatty(STDOUT_FILENO))
        live.emplace(stdout);
    FetchPrinter printer(dlg, options.quiet, live ? &*live : nullptr);
    request.observer = &printer;

    int cancelSignal = 0;
    std::string mosaicLine;
    std::string mosaicReport; // the report's "mosaic" member, when one was asked for
    bool mosaicFailed = false;
    FetchResult result;
    {
        CancelOnSignal signals;
        result = dlg.Fetch(request);
        const FetchOutcome& outcome = result.outcome;
        if (!result.refused && !outcome.cancelled && !options.mosaicPath.empty()) {
            mosaicFailed = !BuildTheMosaic(outcome, options, signals, live ? &*live : nullptr,
                                           mosaicLine, mosaicReport);
        }
        cancelSignal = signals.Signal();
    }
    if (live)
        live->Clear();
    // The box, the source or the set-up was refused, and the box said why.
    if (result.refused)
        return ExitUsage;

    FetchOutcome& outcome = result.outcome;
    if (cancelSignal != 0 && mosaicFailed) {
        outcome.cancelled = true; // the mosaic was cancelled; the tiles stay as they are
        result.downloadText = CanceledText(result.downloaded);
    }
    std::printf("%s\n%s\n", result.downloadText.c_str(), result.processText.c_str());
    if (!mosaicLine.empty())
        std::printf("%s\n", mosaicLine.c_str());
    for (const TileResult& tile : outcome.tiles)
        if (tile.outcome != TileOutcome::Present && tile.outcome != TileOutcome::Processed)
            std::printf("%s\n", TileLine(tile).c_str());
    if (!options.quiet)
        std::printf("%s\n", SummaryLine(outcome).c_str());
    std::fflush(stdout);

    int status = ExitStatusOf(outcome, cancelSignal);
    if (mosaicFailed && status == 0)
        status = ExitSomeTileMissing;
    if (!options.reportPath.empty()) {
        if (auto problem = WriteReport(options.reportPath, outcome, mosaicReport)) {
            std::fprintf(stderr, "kestrune-fetch: cannot write the report '%s': %s\n",
                         options.reportPath.c_str(), problem->c_str());
            if (status == 0)
                status = ExitSomeTileMissing;
        }
    }
    return status;
}

} // namespace cli
