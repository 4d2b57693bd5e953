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
    switch (request.proxy) {
    case FetchRequest::Proxy::Stored:
        break;
    case FetchRequest::Proxy::Use:
        m_useProxy = true;
        m_proxyIp = request.proxyHost;
        m_proxyPort = request.proxyPort;
        break;
    case FetchRequest::Proxy::Off:
        m_useProxy = false;
        break;
    }
    m_noProxy = request.proxy == FetchRequest::Proxy::Off;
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
    const DataType first = request.types.empty() ? Srtm1 : request.types.front();
    GetDlgItem(ButtonOf(first).radioId)->UserClicked();
    m_moreTypes.assign(request.types.empty() ? request.types.end() : request.types.begin() + 1,
                       request.types.end());
    ServePostedMessages();

    m_onTilePlanned = request.onTilePlanned;
    m_fetchObserver = request.observer;
    m_lastRefusal.clear();
    FetchResult result;
    if (request.planOnly) {
        StartFetchState();
        if (PlanFetch(PlanUse::TellOnly))
            EndFetchAfterPlan();
    } else {
        OnFetch();
        result.outcome = m_lastOutcome;
        result.downloadText = FinalDownloadText(m_fetch, m_lastOutcome);
        result.processText = FinalProcessText(m_fetch);
    }
    m_onTilePlanned = nullptr;
    m_fetchObserver = nullptr;
    // A fetch that never ended was stopped before its transfers, whether or not it said why.
    result.refused = !m_lastRefusal.empty() || (!request.planOnly && !m_fetchEnded);
    result.refusal = m_lastRefusal;
    result.present = m_fetch.m_mapsExisting;
    result.toFetch = m_fetch.m_mapsToFetch;
    result.downloaded = m_fetch.m_mapsDownloaded;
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
