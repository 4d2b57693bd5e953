#include "app/KestruneDlg.h"

#include "app/MosaicStep.h"
#include "app/OnlyBoxStep.h"
#include "app/RasterPump.h"
#include "download/StatusTexts.h"
#include "mosaic/AreaFile.h"
#include "platform/Backend.h"
#include "platform/TileMap.h"
#include "platform/Utf8Path.h"
#include "resources/Resources.h"

#include <cstdint>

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

void CKestruneDlg::FetchOnlyTheBox() {
    const std::optional<std::vector<planning::PlannedTile>> tiles = PlanOnlyTheBox();
    if (!tiles)
        return;
    if (m_fetchObserver)
        m_fetchObserver->OnBoxReadsBegun(tiles->size());
    ShowRasterStarted();
    RasterPump pump(*this);
    int read = 0;
    OnlyBoxStepResult step = RunOnlyBoxStep(
        *this, *tiles, m_fetch.Outcome(false), InOutputDirectory(m_rasterWanted->file),
        m_rasterWanted->resampling,
        [&](double fraction) {
            m_processProgress->SetPos(static_cast<int>(fraction * kRasterBarRange));
            return pump(fraction);
        },
        [&](const TileResult& result, const mosaic::RemoteTileOutcome& outcome) {
            if (m_tileMap)
                m_tileMap->SetCellState(result.plan.code, CellStateOf(outcome.result), 1.0,
                                        outcome.reason);
            SetDlgItemText(IDC_DOWNLOAD_STATUS, ReadText(++read, tiles->size()));
            if (m_fetchObserver)
                m_fetchObserver->OnBoxTileRead(result, OnlyBoxTileNote(outcome));
        },
        [&](std::int64_t bytes) {
            if (m_fetchObserver)
                m_fetchObserver->OnBoxBytesReceived(bytes);
        },
        m_rasterWanted->settings);
    step.outcome.cancelled = pump.Cancelled();
    if (!CacheWarning(step.outcome).empty())
        SetDlgItemText(IDC_DOWNLOAD_STATUS,
                       WithCacheWarning(ReadText(read, tiles->size()), step.outcome));
    const bool built = step.raster.Ok();
    ShowRasterEnded({built, "", std::move(step.raster)}, true);
    m_lastOutcome = std::move(step.outcome);
    m_fetchEnded = true;
    EndFetchAfterPlan();
    ShowTileResults(m_lastOutcome);
}

void CKestruneDlg::OnAreaFromFile() {
    if (m_fetchRunning)
        return;
    const std::optional<std::string> chosen =
        platform::GetBackend().BrowseForFile("Choose an area file", "");
    if (!chosen)
        return;
    mosaic::AreaFileResult read = mosaic::ReadAreaFile(platform::PathFromUtf8(*chosen));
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
