#include "app/KestruneDlg.h"

#include "app/ProductButtons.h"
#include "download/StatusTexts.h"
#include "platform/MessageQueue.h"
#include "resources/Resources.h"

using namespace download;
using namespace resources;

namespace {

// Serves what the dialog posted to itself (the edits' and buttons' notifications).
void ServePostedMessages() {
    platform::Message message;
    while (platform::PeekMessage(message))
        platform::DispatchMessage(message);
}

} // namespace

void CKestruneDlg::RefuseFetch(const std::string& reason) {
    m_lastRefusal = reason;
    platform::MessageBox(GetSafeHwnd(), reason, "Kestrune Error");
}

FetchResult CKestruneDlg::Fetch(const FetchRequest& request) {
    // The request's proxy is this fetch's; the stored choice stays as the settings have it.
    m_proxyOverride = request.proxy;
    m_verboseTransfers = request.verbose;
    m_sourceOverride = request.source;
    m_caFile = request.caFile;
    m_askBeforeLargeFetch = request.askBeforeLargeFetch;
    if (request.area) {
        TakeArea(request.area);
    } else {
        GetDlgItem(IDC_SOUTH)->SetWindowText(request.south);
        GetDlgItem(IDC_NORTH)->SetWindowText(request.north);
        GetDlgItem(IDC_WEST)->SetWindowText(request.west);
        GetDlgItem(IDC_EAST)->SetWindowText(request.east);
    }
    // The first product is chosen as its button would choose it, and shown so.
    const DataType first = request.types.empty() ? Srtm1 : request.types.front();
    CheckProductButton(*this, first);
    SelectDataType(first);
    m_fetchTypes = request.types.empty() ? std::vector<DataType>{first} : request.types;
    ServePostedMessages();

    m_onTilePlanned = request.onTilePlanned;
    m_fetchObserver = request.observer;
    m_lastRefusal.clear();
    FetchResult result;
    if (request.planOnly) {
        StartFetchState();
        if (PlanFetch()) {
            result.outcome = m_fetch.Outcome(false);
            result.outcome.tiles.clear();
            EndFetchAfterPlan();
        }
    } else {
        OnFetch();
        result.outcome = m_lastOutcome;
        result.downloadText = FinalDownloadText(m_fetch, m_lastOutcome);
        result.processText = FinalProcessText(m_fetch);
    }
    m_onTilePlanned = nullptr;
    m_fetchObserver = nullptr;
    m_fetchTypes.clear();
    // A fetch that never ended was stopped before its transfers, whether or not it said why.
    result.refused = !m_lastRefusal.empty() || (!request.planOnly && !m_fetchEnded);
    result.refusal = m_lastRefusal;
    result.present = m_fetch.m_mapsExisting;
    result.toFetch = m_fetch.m_mapsToFetch;
    result.downloaded = m_fetch.m_mapsDownloaded;
    result.planned = std::move(m_planned);
    m_planned.clear();
    return result;
}

FetchProgress CKestruneDlg::Progress() const {
    FetchProgress progress;
    progress.downloaded = m_fetch.m_mapsDownloaded;
    progress.processed = m_fetch.m_mapsProcessed;
    progress.toFetch = m_fetch.m_mapsToFetch;
    progress.present = m_fetch.m_mapsExisting;
    progress.jobs = static_cast<int>(m_fetch.m_jobs.size());
    progress.megabytes = m_mbDownloaded;
    progress.megabytesTotal = m_mbTotal;
    return progress;
}
