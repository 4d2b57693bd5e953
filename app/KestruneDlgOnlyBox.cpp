#include "app/KestruneDlg.h"

#include "app/MosaicStep.h"
#include "app/OnlyBoxStep.h"
#include "download/StatusTexts.h"
#include "mosaic/AreaFile.h"
#include "platform/Backend.h"
#include "platform/TileMap.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"

#include <chrono>

using namespace download;
using namespace resources;

namespace {

constexpr const char* kErrorTitle = "Kestrune Error";

platform::CellState CellStateOf(mosaic::RemoteTileOutcome::Result result) {
    using Result = mosaic::RemoteTileOutcome::Result;
    switch (result) {
    case Result::Read:
        return platform::CellState::Done;
    case Result::NotOnServer:
        return platform::CellState::NotOnServer;
    case Result::Failed:
    case Result::Cancelled:
        break;
    }
    return platform::CellState::Failed;
}

// The download line while the box's tiles are read, and after.
std::string ReadText(int read, std::size_t tiles) {
    return "Read " + std::to_string(read) + " of " + std::to_string(tiles) + " tiles for the box";
}

} // namespace

std::optional<std::vector<planning::PlannedTile>> CKestruneDlg::PlanOnlyTheBox() {
    StartFetchState();
    if (!PlanFetch(PlanUse::Plan))
        return std::nullopt;
    return std::move(m_planned);
}

bool CKestruneDlg::OnlyTheBoxChosen() {
    return IsDlgButtonChecked(IDC_MOSAIC) && IsDlgButtonChecked(IDC_ONLY_BOX);
}

void CKestruneDlg::FetchOnlyTheBox() {
    const std::optional<std::vector<planning::PlannedTile>> tiles = PlanOnlyTheBox();
    if (!tiles)
        return;
    const std::string file = GetDlgItemText(IDC_MOSAIC_FILE);
    constexpr int kBarRange = 100;
    m_processProgress->SetRange(0, kBarRange);
    SetDlgItemText(IDC_PROCESS_STATUS, kBuildingMosaicText);

    // The same resampling as a raster of whole tiles: the settings dialog's, else bilinear.
    mosaic::Resampling resampling = mosaic::Resampling::Bilinear;
    mosaic::ResamplingFromName(ReadSetting(m_regKey, settings::kMosaicResamplingName), resampling);
    bool cancelled = false;
    int read = 0;
    auto lastPump = std::chrono::steady_clock::time_point{};
    OnlyBoxStepResult step = RunOnlyBoxStep(
        *this, *tiles, m_fetch.Outcome(false), InOutputDirectory(file), resampling,
        [&](double fraction) {
            m_processProgress->SetPos(static_cast<int>(fraction * kBarRange));
            // Often enough for Cancel to feel immediate.
            const auto now = std::chrono::steady_clock::now();
            if (now - lastPump >= std::chrono::milliseconds(50)) {
                lastPump = now;
                // The Cancel button's quit request, as during a fetch.
                cancelled = cancelled || PumpMessages() != 0;
            }
            return !cancelled;
        },
        [&](const TileResult& result, const mosaic::RemoteTileOutcome& outcome) {
            if (m_tileMap)
                m_tileMap->SetCellState(result.plan.code, CellStateOf(outcome.result), 1.0,
                                        outcome.reason);
            SetDlgItemText(IDC_DOWNLOAD_STATUS, ReadText(++read, tiles->size()));
        },
        {}, StoredRasterSettings());
    step.outcome.cancelled = cancelled;
    if (!CacheWarning(step.outcome).empty())
        SetDlgItemText(IDC_DOWNLOAD_STATUS,
                       WithCacheWarning(ReadText(read, tiles->size()), step.outcome));
    m_processProgress->SetPos(step.raster.Ok() ? kBarRange : 0);
    SetDlgItemText(IDC_PROCESS_STATUS, MosaicEndText(step.raster, file));
    m_lastOutcome = step.outcome;
    EndFetchAfterPlan();
    ShowTileResults(step.outcome);
}

void CKestruneDlg::OnAreaFromFile() {
    if (m_fetchRunning)
        return;
    const std::optional<std::string> chosen =
        platform::GetBackend().BrowseForFile("Choose an area file", "");
    if (!chosen)
        return;
    mosaic::AreaFileResult read = mosaic::ReadAreaFile(*chosen);
    if (!read.Ok()) {
        platform::MessageBox(GetSafeHwnd(), read.problem, kErrorTitle);
        return;
    }
    std::vector<platform::MapRing> outline;
    for (const planning::AreaPolygon& polygon : read.shape.polygons)
        for (const planning::Ring& ring : polygon.rings) {
            platform::MapRing points;
            for (const planning::GeoPoint& point : ring)
                points.push_back({point.lon, point.lat});
            outline.push_back(std::move(points));
        }
    TakeArea(std::make_shared<const planning::AreaShape>(std::move(read.shape)));
    if (m_tileMap) {
        m_tileMap->SetOutline(std::move(outline));
        m_tileMap->ZoomToBox();
    }
}
