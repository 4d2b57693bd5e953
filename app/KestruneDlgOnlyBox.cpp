/*
 * Makes the raster of the box without queuing download jobs, and takes a new area from a file. The
 * tiles are planned first, then handed as BoxReads to MakeRaster; the callbacks carry each tile's
 * result to the map, the status line and the observer. The outcome is then stored and the controls
 * are given back. Loading an area is refused while a fetch runs.
 */
#include "app/KestruneDlg.h"

#include "app/MosaicStep.h"
#include "app/OnlyBoxStep.h"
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
        // A cancelled read is shown on the map as failed, having no cell state of its own here.
        break;
    }
    return platform::CellState::Failed;
}

// The download line while the box's tiles are read, and after.
std::string ReadText(int read, std::size_t tiles) {
    return "Read " + std::to_string(read) + " of " + std::to_string(tiles) + " tiles for the box";
}

} // namespace

// When tiles are returned, PlanFetch has set m_fetchRunning and disabled the controls, so the
// caller must go on to EndFetchAfterPlan. A refused plan gives nullopt before either is touched.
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
    int read = 0;
    FetchOutcome outcome = m_fetch.Outcome(false);
    BoxReads reads(
        *this, *tiles, outcome,
        [&](const TileResult& result, const mosaic::RemoteTileOutcome& tile) {
            if (m_tileMap)
                m_tileMap->SetCellState(result.plan.code, CellStateOf(tile.result), 1.0,
                                        tile.reason);
            // Counts the tile whatever its result: the second of 12 gives "Read 2 of 12 tiles for
            // the box" even if it failed.
            SetDlgItemText(IDC_DOWNLOAD_STATUS, ReadText(++read, tiles->size()));
            if (m_fetchObserver)
                m_fetchObserver->OnBoxTileRead(result, OnlyBoxTileNote(tile));
        },
        [&](std::int64_t bytes) {
            if (m_fetchObserver)
                m_fetchObserver->OnBoxBytesReceived(bytes);
        });
    // The reads' line says how far they are; the bar covers the reads and the raster.
    outcome.cancelled = MakeRaster(outcome, reads, false);
    if (!CacheWarning(outcome).empty())
        SetDlgItemText(IDC_DOWNLOAD_STATUS,
                       WithCacheWarning(ReadText(read, tiles->size()), outcome));
    // Stored before EndFetchAfterPlan, which reads m_lastOutcome for the tiles not on the server.
    // Without m_fetchEnded, Fetch would report this run as refused.
    m_lastOutcome = std::move(outcome);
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
    // Built before TakeArea, as the shape is moved from there. The rings of all polygons go into
    // one flat list: polygons of 1 and 3 rings give 4 outlines.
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
