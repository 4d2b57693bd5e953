#include "app/KestruneDlg.h"

#include "app/ProductButtons.h"
#include "download/StatusTexts.h"
#include "planning/Products.h"
#include "platform/MessageQueue.h"
#include "platform/UsableDirectory.h"
#include "platform/Utf8Path.h"
#include "resources/Resources.h"

#include <cerrno>
#include <cstring>
#include <utility>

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

bool CKestruneDlg::EnterOutputDirectory(const std::filesystem::path& directory) {
    if (directory.empty() || directory == m_outputDirectory)
        return true;
    if (!platform::IsUsableDirectory(platform::Utf8FromPath(directory))) {
        RefuseFetch("The output directory " + platform::Utf8FromPath(directory) +
                    " cannot be used: " + std::strerror(errno) + ".");
        return false;
    }
    m_outputDirectory = directory;
    return true;
}

// The reason is kept before the box opens, since Fetch reports it to its caller from
// m_lastRefusal.
void CKestruneDlg::RefuseFetch(const std::string& reason) {
    m_lastRefusal = reason;
    platform::MessageBox(GetSafeHwnd(), reason, "Kestrune Error");
}

FetchRequest CKestruneDlg::RequestFromControls() {
    FetchRequest request;
    request.south = GetDlgItemText(IDC_SOUTH);
    request.north = GetDlgItemText(IDC_NORTH);
    request.west = GetDlgItemText(IDC_WEST);
    request.east = GetDlgItemText(IDC_EAST);
    request.area = AreaOfTheFields();
    request.outputDirectory = m_outputDirectory;
    request.types = {m_dataType};
    // The sources as Settings hold them now: one changed there counts from the next fetch.
    for (const planning::Product& product : planning::Products())
        if (std::string source = StoredSource(product.type); !source.empty())
            request.sources[product.type] = std::move(source);
    request.caFile = m_caFile;
    request.proxy = m_proxyOverride;
    request.verbose = m_verboseTransfers;
    request.askBeforeLargeFetch = m_askBeforeLargeFetch;
    if (IsDlgButtonChecked(IDC_MOSAIC)) {
        request.raster = RasterWanted{platform::PathFromUtf8(GetDlgItemText(IDC_MOSAIC_FILE)),
                                      StoredResampling(), StoredRasterSettings()};
        request.onlyBox = IsDlgButtonChecked(IDC_ONLY_BOX);
    }
    request.onTilePlanned = m_onTilePlanned;
    request.observer = m_fetchObserver;
    return request;
}

FetchResult CKestruneDlg::Fetch(const FetchRequest& request) {
    // The request's proxy is this fetch's; the stored choice stays as the settings have it.
    m_proxyOverride = request.proxy;
    m_verboseTransfers = request.verbose;
    m_fetchSources = request.sources;
    m_caFile = request.caFile;
    m_askBeforeLargeFetch = request.askBeforeLargeFetch;
    TakeCacheChoice(request);
    // The request is shown as if typed and chosen; what the window already shows (its own
    // request) is left alone, so that nothing of its display is reset by asking.
    if (request.area) {
        if (request.area != AreaOfTheFields())
            TakeArea(request.area);
    } else {
        for (const auto& [id, text] :
             {std::pair{IDC_SOUTH, &request.south}, std::pair{IDC_NORTH, &request.north},
              std::pair{IDC_WEST, &request.west}, std::pair{IDC_EAST, &request.east}})
            if (GetDlgItemText(id) != *text)
                GetDlgItem(id)->SetWindowText(*text);
    }
    const DataType first = request.types.empty() ? Srtm1 : request.types.front();
    if (first != m_dataType) {
        CheckProductButton(*this, first);
        SelectDataType(first);
    }
    m_fetchTypes = request.types.empty() ? std::vector<DataType>{first} : request.types;
    ServePostedMessages();

    // The request's listeners for this fetch; the dialog's own come back after it.
    auto ownOnTilePlanned = std::exchange(m_onTilePlanned, request.onTilePlanned);
    FetchObserver* const ownObserver = std::exchange(m_fetchObserver, request.observer);
    const auto forgetRequest = [&] {
        m_onTilePlanned = std::move(ownOnTilePlanned);
        m_fetchObserver = ownObserver;
        m_fetchTypes.clear();
        m_fetchSources.clear();
        m_rasterWanted.reset();
        m_onlyBox = false;
    };
    m_lastRefusal.clear();
    m_rasterMade.reset();
    FetchResult result;
    if (!EnterOutputDirectory(request.outputDirectory)) {
        forgetRequest();
        result.refused = true;
        result.refusal = m_lastRefusal;
        return result;
    }
    m_rasterWanted = request.raster;
    m_onlyBox = request.raster && request.onlyBox;
    if (request.planOnly) {
        StartFetchState();
        // Tiles told one by one are not kept as well.
        if (PlanFetch(request.onTilePlanned ? PlanUse::TellOnly : PlanUse::Plan)) {
            result.outcome = m_fetch.Outcome(false);
            result.outcome.tiles.clear();
            EndFetchAfterPlan();
        }
    } else {
        RunFetch();
        result.outcome = m_lastOutcome;
        result.downloadText = FinalDownloadText(m_fetch, m_lastOutcome);
        result.processText = FinalProcessText(m_fetch, m_lastOutcome);
    }
    forgetRequest();
    // A fetch that never ended was stopped before its transfers, whether or not it said why.
    result.refused = !m_lastRefusal.empty() || (!request.planOnly && !m_fetchEnded);
    result.refusal = m_lastRefusal;
    result.present = m_fetch.m_mapsExisting;
    result.toFetch = m_fetch.m_mapsToFetch;
    result.downloaded = m_fetch.m_mapsDownloaded;
    result.planned = std::move(m_planned);
    m_planned.clear();
    result.raster = std::exchange(m_rasterMade, std::nullopt);
    return result;
}

// toFetch leaves out the tiles found on disk, which are counted in present.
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
