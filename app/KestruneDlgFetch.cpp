#include "app/KestruneDlg.h"

#include "app/FetchSettings.h"

#include "download/FetchEngine.h"
#include "download/FetchSession.h"
#include "download/SpaceCheck.h"
#include "download/StatusTexts.h"
#include "download/Transfer.h"
#include "platform/File.h"
#include "platform/TileMap.h"
#include "postprocess/GdalSkip.h"
#include "postprocess/RasterPreload.h"
#include "postprocess/Worker.h"
#include "resources/Resources.h"
#include "resources/Version.h"
#include "settings/SettingsChecks.h"
#include "settings/SettingsStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace download;
using namespace resources;

TransferSettings TransferSettingsOf(const CKestruneDlg& dlg) {
    TransferSettings settings;
    settings.proxy = dlg.m_proxyOverride ? *dlg.m_proxyOverride
                     : dlg.m_useProxy    ? ProxyChoice::Use(dlg.m_proxyIp, dlg.m_proxyPort)
                                         : ProxyChoice{};
    settings.cookiePath = dlg.m_cookiePath;
    settings.caFile = dlg.m_fetchCaFile;
    settings.verbose = dlg.m_verboseTransfers;
    settings.userAgent = std::string("Kestrune/") + resources::kVersion;
    // KESTRUNE_RETRY_DELAY_MS shortens (or lengthens, up to a minute) the wait before the first
    // retry, so that tests of failing servers end in moments.
    if (const char* delay = std::getenv("KESTRUNE_RETRY_DELAY_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(delay, &end, 10);
        if (end != delay && *end == '\0' && ms >= 0 && ms <= 60000)
            settings.retryDelay = std::chrono::milliseconds(ms);
    }
    return settings;
}

namespace {

constexpr unsigned FetchTimerId = 1;
constexpr unsigned FetchTimerPeriodMs = 500;

// The dialog as the download engine sees it. The engine calls it on the UI thread only, from
// inside OnFetch.
class DialogFetchHost : public FetchHost {
public:
    // `preload` (none: nothing to load) starts once the first transfers are under way.
    DialogFetchHost(CKestruneDlg& dlg, RasterModulePreload* preload)
        : m_dlg(dlg), m_preload(preload) {}

    TransferSettings Settings() const override { return TransferSettingsOf(m_dlg); }
    bool StartWorker(TileJob& job) override { return StartProcessTileThread(&job.worker); }
    void StartTimer() override { m_dlg.SetTimer(FetchTimerId, FetchTimerPeriodMs); }
    void StopTimer() override {
        m_dlg.KillTimer(FetchTimerId);
        // One last tick, as if sent: a fetch shorter than the timer's period would otherwise
        // end without any figure, and a longer one shows its final sums.
        m_dlg.WindowProc(platform::WM_TIMER, FetchTimerId, 0);
    }
    platform::WindowHandle NotifyWindow() const override { return m_dlg.GetSafeHwnd(); }
    cache::TileCache* Cache() const override { return m_dlg.m_tileCache.get(); }
    std::string CacheProblem() const override { return m_dlg.m_cacheProblem; }
    void TransfersUnderway() override {
        if (m_preload)
            m_preload->Start();
    }

private:
    CKestruneDlg& m_dlg;
    RasterModulePreload* m_preload;
};

// Every download lands in the output directory: one that cannot be written is said once,
// naming it, instead of once per tile.
std::optional<std::string> OutputDirectoryProblem(const std::filesystem::path& directory) {
    if (directory.empty())
        return "The output directory cannot be found: " + std::string(std::strerror(ENOENT)) + ".";
    if (!platform::MayCreateFilesIn(directory.string()))
        return "The output directory " + directory.string() +
               " cannot be written: " + std::strerror(errno) + ".";
    return std::nullopt;
}

// A plan this large is asked about first: a 10 x 10 degree box of NED 1/3" is about 45 GB.
constexpr double kAskAboveBytes = 5e9;

std::string SizeQuestion(double bytes, std::size_t tiles) {
    char text[128];
    std::snprintf(text, sizeof text, "This box needs about %.1f GB for %zu tiles. Fetch it?",
                  bytes / 1e9, tiles);
    return text;
}

void ShowCell(platform::TileMapControl* map, const TileJob& job, platform::CellState state,
              double fraction = 0, const std::string& reason = {}) {
    if (map)
        map->SetCellState(job.plan.code, state, fraction, reason);
}

double Fraction(const TileTransfer& transfer) {
    return transfer.bytesExpected > 0 ? static_cast<double>(transfer.bytesReceived) /
                                            static_cast<double>(transfer.bytesExpected)
                                      : 0.0;
}

} // namespace

void CKestruneDlg::OnFetch() {
    // One fetch at a time: a Fetch click queued before the button was locked ends here.
    if (m_fetchRunning)
        return;
    Fetch(RequestFromControls());
}

void CKestruneDlg::RunFetch() {
    StartFetchState();
    std::optional<std::string> problem;
    if (!m_fetchCaFile.empty())
        problem = settings::CheckCaFile(m_fetchCaFile); // every transfer would fail on it
    // A proxy stored with a user and password would keep the password in the clear in the
    // settings: it is refused, never used nor dropped without a word.
    if (!problem && m_useProxy && !m_proxyOverride && m_proxyIp.find('@') != std::string::npos)
        problem = "The proxy stored in the settings cannot be used. " +
                  settings::CheckProxyAddress(m_proxyIp).value_or("");
    if (!problem)
        problem = OutputDirectoryProblem(m_outputDirectory);
    if (problem) {
        RefuseFetch(*problem);
        return;
    }
    if (!CheckMosaicBeforeFetch())
        return;
    if (m_onlyBox) {
        FetchOnlyTheBox();
        return;
    }
    // libcurl and the multi handle live until the end of this fetch, whichever way it ends.
    FetchSession session;
    m_fetch.m_multi = session.Multi();
    if (!PlanFetch()) {
        m_fetch.m_multi = nullptr;
        return;
    }
    std::vector<const planning::PlannedTile*> planned;
    for (const TileJob& job : m_fetch.m_jobs)
        planned.push_back(&job.plan);
    if (auto skip = postprocess::GdalSkipProblem(planned, m_rasterWanted.has_value())) {
        RefuseFetch(*skip);
        EndFetchAfterPlan();
        m_fetch.m_multi = nullptr;
        m_fetch.m_jobs.clear();
        return;
    }
    // GDAL loads while the first downloads run instead of on the first tile's check; it starts
    // once they have their threads (DialogFetchHost::TransfersUnderway).
    RasterModulePreload rasterPreload;
    const bool preload = m_rasterWanted || std::any_of(m_fetch.m_jobs.begin(), m_fetch.m_jobs.end(),
                                                       [](const TileJob& job) {
                                                           return NeedsRasterModule(job.plan);
                                                       });
    // Before the first transfer: a fetch that cannot fit stops here, having changed nothing.
    const std::string directory = m_outputDirectory.string();
    if (auto space = directory.empty() ? std::nullopt
                                       : SpaceProblem(directory, BytesNeeded(m_fetch.m_jobs))) {
        RefuseFetch(*space);
        EndFetchAfterPlan();
        m_fetch.m_multi = nullptr;
        m_fetch.m_jobs.clear();
        return;
    }
    if (m_askBeforeLargeFetch) {
        double bytes = 0;
        for (const TileJob& job : m_fetch.m_jobs)
            bytes += static_cast<double>(job.plan.estimate);
        if (bytes > kAskAboveBytes &&
            !platform::AskYesNo(GetSafeHwnd(), SizeQuestion(bytes, m_fetch.m_jobs.size()),
                                "Kestrune")) {
            m_fetch.m_jobs.clear();
            m_fetch.m_multi = nullptr;
            EndFetchAfterPlan();
            ResetProgress();
            return;
        }
    }
    if (m_fetch.m_multi) {
        OpenTileCache();
        DialogFetchHost host(*this, preload ? &rasterPreload : nullptr);
        RunFetchTransfers(m_fetch, host, *this);
        m_tileCache.reset();
    }
    BuildMosaicAfterFetch();
    EndFetchAfterPlan();
    m_fetch.m_multi = nullptr;
    m_fetch.m_jobs.clear();
}

int CKestruneDlg::PumpMessages() {
    return PumpFetchMessages(m_fetch, *this);
}

void CKestruneDlg::OnWorkerDone() {
    if (m_fetchRunning)
        CountWorkerDone(m_fetch, *this);
}

void CKestruneDlg::OnTransfersBegun() {
    SetDlgItemText(IDC_PHASE, TotalMbDownloadedLabel);
    if (m_fetchObserver)
        m_fetchObserver->OnTransfersBegun();
}

void CKestruneDlg::OnTransferStarted(const TileJob& job) {
    ShowCell(m_tileMap, job, platform::CellState::Downloading);
    if (m_fetchObserver)
        m_fetchObserver->OnTransferStarted(job);
}

void CKestruneDlg::OnTransferProgress(const TileJob& job) {
    ShowCell(m_tileMap, job, platform::CellState::Downloading, Fraction(job.transfer));
    if (m_fetchObserver)
        m_fetchObserver->OnTransferProgress(job);
}

void CKestruneDlg::OnTransferRetrying(const TileJob& job, int seconds, const std::string& reason) {
    SetDlgItemText(IDC_DOWNLOAD_STATUS, RetryingText(job.plan.code, seconds, reason));
    if (m_fetchObserver)
        m_fetchObserver->OnTransferRetrying(job, seconds, reason);
}

void CKestruneDlg::OnTransferEnded(const TileJob& job) {
    if (job.transfer.downloaded) {
        const auto range = static_cast<std::uint16_t>(m_fetch.m_mapsToFetch);
        m_downloadProgress->SetRange(0, range);
        m_processProgress->SetRange(0, range);
        SetDlgItemText(IDC_DOWNLOAD_STATUS,
                       DownloadedMapText(m_fetch.m_mapsDownloaded, m_fetch.m_mapsToFetch));
        m_downloadProgress->StepIt();
        ShowCell(m_tileMap, job, platform::CellState::Downloading, 1.0);
    } else if (job.outcome == TileOutcome::NotOnServer || job.outcome == TileOutcome::Present) {
        // No tile to fetch after all: not on the server, or made meanwhile by another fetch
        // into the same directory.
        ShowPlannedCount();
        ShowCell(m_tileMap, job, platform::CellState::NotOnServer, 0, job.reason);
    } else if (job.outcome == TileOutcome::Cancelled) {
        ShowCell(m_tileMap, job, platform::CellState::Planned, 0, "canceled");
    } else {
        ShowCell(m_tileMap, job, platform::CellState::Failed, 0, job.reason);
    }
    if (m_fetchObserver)
        m_fetchObserver->OnTransferEnded(job);
}

void CKestruneDlg::OnTransfersEnded(bool cancelled) {
    if (cancelled) {
        m_downloadProgress->SetPos(0);
        m_processProgress->SetRange(0, 0);
        m_processProgress->SetPos(0);
    }
    if (m_fetchObserver)
        m_fetchObserver->OnTransfersEnded(cancelled);
}

void CKestruneDlg::OnWorkerStarted(const TileJob& job) {
    ShowCell(m_tileMap, job, platform::CellState::Processing);
    if (m_fetchObserver)
        m_fetchObserver->OnWorkerStarted(job);
}

void CKestruneDlg::OnWorkerEnded(const TileJob& job) {
    SetDlgItemText(IDC_PROCESS_STATUS,
                   ProcessedMapText(m_fetch.m_mapsProcessed, m_fetch.m_mapsToFetch));
    m_processProgress->StepIt();
    if (job.outcome == TileOutcome::Processed)
        ShowCell(m_tileMap, job, platform::CellState::Done);
    else
        ShowCell(m_tileMap, job, platform::CellState::Failed, 0, job.reason);
    if (m_fetchObserver)
        m_fetchObserver->OnWorkerEnded(job);
}

void CKestruneDlg::OnFetchEnded(const FetchOutcome& outcome) {
    SetDlgItemText(IDC_DOWNLOAD_STATUS,
                   WithCacheWarning(FinalDownloadText(m_fetch, outcome), outcome));
    SetDlgItemText(IDC_PROCESS_STATUS, FinalProcessText(m_fetch, outcome));
    m_lastOutcome = outcome;
    m_fetchEnded = true;
    ShowTileResults(outcome);
    ShowTilePictures(outcome);
    EndTransferRate();
    if (m_fetchObserver)
        m_fetchObserver->OnFetchEnded(outcome);
}
