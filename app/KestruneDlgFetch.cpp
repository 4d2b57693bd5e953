#include "app/KestruneDlg.h"

#include "download/FetchEngine.h"
#include "download/FetchSession.h"
#include "download/Transfer.h"
#include "postprocess/Worker.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr unsigned FetchTimerId = 1;
constexpr unsigned FetchTimerPeriodMs = 500;

TransferSettings TransferSettingsOf(const CKestruneDlg& dlg) {
    TransferSettings settings;
    settings.useProxy = dlg.m_useProxy;
    settings.proxyIp = dlg.m_proxyIp;
    settings.proxyPort = dlg.m_proxyPort;
    settings.cookiePath = dlg.m_cookiePath;
    settings.caFile = dlg.m_fetchCaFile;
    return settings;
}

FetchState FetchStateOf(CKestruneDlg& dlg) {
    return FetchState{dlg.m_jobs,           dlg.m_multi,         dlg.m_mapsToFetch,
                      dlg.m_mapsDownloaded, dlg.m_mapsExisting,  dlg.m_runningWorkers,
                      dlg.m_queuedWorkers,  dlg.m_mapsProcessed, dlg.m_downloadProgress,
                      dlg.m_processProgress};
}

// The dialog as the download engine sees it. The engine calls it on the UI thread only, from
// inside OnFetch.
class DialogFetchHost : public FetchHost {
public:
    explicit DialogFetchHost(CKestruneDlg& dlg) : m_dlg(dlg) {}

    int PumpMessages() override { return m_dlg.PumpMessages(); }
    bool AddTransfer(CURLM* multi, TileJob& job) override {
        // Read at every transfer, so a proxy changed during the fetch applies from here on.
        return ::AddTransfer(multi, job, TransferSettingsOf(m_dlg));
    }
    void SetStatusText(int controlId, const std::string& text) override {
        m_dlg.SetDlgItemText(controlId, text);
    }
    void ShowPlannedCount() override { m_dlg.ShowPlannedCount(); }
    bool StartWorker(TileJob& job) override { return StartProcessTileThread(&job); }
    void StartTimer() override { m_dlg.SetTimer(FetchTimerId, FetchTimerPeriodMs); }
    void StopTimer() override {
        m_dlg.KillTimer(FetchTimerId);
        // One last tick, as if sent: a fetch shorter than the timer's period would otherwise
        // end without any figure, and a longer one shows its final sums.
        m_dlg.WindowProc(platform::WM_TIMER, FetchTimerId, 0);
    }
    platform::WindowHandle NotifyWindow() const override { return m_dlg.GetSafeHwnd(); }

private:
    CKestruneDlg& m_dlg;
};

} // namespace

void CKestruneDlg::OnFetch() {
    // One fetch at a time: a Fetch click queued before the button was locked ends here.
    if (m_fetchRunning)
        return;
    StartFetchState();
    m_fetchCaFile = m_caFile.empty() ? ReadSetting(m_regKey, settings::kCaFileName) : m_caFile;
    // A named authority that cannot be read would fail every transfer of the fetch: say so
    // before anything starts.
    if (!m_fetchCaFile.empty() && ::access(m_fetchCaFile.c_str(), R_OK) != 0) {
        platform::MessageBox(GetSafeHwnd(),
                             "The certificate authority file " + m_fetchCaFile +
                                 " (\"CA file\" setting) cannot be read: " + std::strerror(errno) +
                                 ".",
                             "Kestrune Error");
        return;
    }
    // libcurl and the multi handle live until the end of this fetch, whichever way it ends.
    FetchSession session;
    m_multi = session.Multi();
    if (!PlanFetch()) {
        m_multi = nullptr;
        return;
    }
    if (m_multi) {
        FetchState state = FetchStateOf(*this);
        DialogFetchHost host(*this);
        RunFetchTransfers(state, host);
    }
    EndFetchAfterPlan();
    m_multi = nullptr;
    m_jobs.clear();
}

int CKestruneDlg::PumpMessages() {
    FetchState state = FetchStateOf(*this);
    DialogFetchHost host(*this);
    return PumpFetchMessages(state, host);
}

void CKestruneDlg::OnWorkerDone() {
    if (!m_fetchRunning)
        return;
    FetchState state = FetchStateOf(*this);
    DialogFetchHost host(*this);
    CountWorkerDone(state, host);
}

void CKestruneDlg::AddTransfer(CURLM* multi, TileJob& job) {
    ::AddTransfer(multi, job, TransferSettingsOf(*this));
}
