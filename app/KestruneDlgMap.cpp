#include "app/KestruneDlg.h"

#include "app/MosaicStep.h"
#include "app/ProductButtons.h"

#include "planning/AreaPlan.h"
#include "planning/AreaShape.h"
#include "planning/AreaValidation.h"
#include "planning/PlanText.h"
#include "planning/TilePlan.h"
#include "platform/Utf8Path.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace resources;

namespace {

// Beside the existing values of the key; read at start-up, written whenever they change.
constexpr const char* kLastNorthName = "Last north";
constexpr const char* kLastWestName = "Last west";
constexpr const char* kLastEastName = "Last east";
constexpr const char* kLastSouthName = "Last south";
constexpr const char* kLastDataTypeName = "Last data type";
// How far round a found town the proposed box reaches, in degrees; written by hand.
constexpr const char* kPlaceRadiusName = "Place radius";

std::string WholeDegrees(double degrees) {
    return std::to_string(static_cast<long>(std::lround(degrees)));
}

} // namespace

void CKestruneDlg::InitMapAndLastBox() {
    // The output directory is shown from the start: the stored one when it could be entered,
    // else the directory the program started in, which is then the current one.
    if (GetDlgItemText(IDC_DIRECTORY).empty())
        SetDlgItemText(IDC_DIRECTORY, m_startDirectory);

    m_tileMap = GetTileMapItem(IDC_TILE_MAP);
    if (m_tileMap) {
        m_tileMap->OnBoxDrawn([this](const platform::GeoBox& box) { TakeDrawnBox(box); });
        // A radius that is no number or out of range leaves the default.
        const std::string radius = ReadSetting(m_regKey, kPlaceRadiusName);
        double degrees = 0;
        const auto [end, error] =
            std::from_chars(radius.data(), radius.data() + radius.size(), degrees);
        if (!radius.empty() && error == std::errc() && end == radius.data() + radius.size())
            (void)m_tileMap->SetPlaceRadius(degrees);
    }

    // Restored as if typed, so every rule that follows an edit applies.
    const std::string storedType = ReadSetting(m_regKey, kLastDataTypeName);
    for (const ProductButton& button : ProductButtons()) {
        if (storedType == button.storedName) {
            CheckProductButton(*this, button.type);
            m_dataType = button.type;
        }
    }
    SetDlgItemText(IDC_NORTH, ReadSetting(m_regKey, kLastNorthName));
    SetDlgItemText(IDC_WEST, ReadSetting(m_regKey, kLastWestName));
    SetDlgItemText(IDC_EAST, ReadSetting(m_regKey, kLastEastName));
    SetDlgItemText(IDC_SOUTH, ReadSetting(m_regKey, kLastSouthName));
    // A box across the antimeridian was stored as the fields showed it, its east past 180:
    // it comes back as the box across the line it was, not as a box the fields refuse.
    const planning::Area stored =
        planning::AreaFromTexts(GetDlgItemText(IDC_NORTH), GetDlgItemText(IDC_SOUTH),
                                GetDlgItemText(IDC_WEST), GetDlgItemText(IDC_EAST));
    if (planning::ValidateArea(stored) && !planning::ValidateAreaAcross180(stored))
        TakeDrawnBox({stored.north, stored.west, stored.east, stored.south});
    ShowBoxOnMap();
    RestoreWindowState();
    SuggestMosaicFile();
}

void CKestruneDlg::StoreLastBox() {
    settings::WriteSetting(m_regKey, kLastNorthName, GetDlgItemText(IDC_NORTH));
    settings::WriteSetting(m_regKey, kLastWestName, GetDlgItemText(IDC_WEST));
    settings::WriteSetting(m_regKey, kLastEastName, GetDlgItemText(IDC_EAST));
    settings::WriteSetting(m_regKey, kLastSouthName, GetDlgItemText(IDC_SOUTH));
    settings::WriteSetting(m_regKey, kLastDataTypeName, ButtonOf(m_dataType).storedName);
    StoreWindowState();
}

std::optional<CKestruneDlg::BoxTiles> CKestruneDlg::TilesOfTheFields() {
    const planning::Area area = planning::AreaFromTexts(m_north, m_south, m_west, m_east);
    const bool complete =
        !m_north.empty() && !m_south.empty() && !m_west.empty() && !m_east.empty();
    if (!complete || BoxProblem(area))
        return std::nullopt;
    BoxTiles tiles;
    tiles.box = platform::GeoBox{area.north, area.west, area.east, area.south};
    const planning::TileExtent extent = planning::ComputeExtent(area, m_dataType);
    tiles.cells.reserve(static_cast<std::size_t>(extent.plannedCount));
    // Of an area read from a file, only the tiles it touches.
    planning::ForEachTileInArea(extent, m_dataType, TileSourcePrefix(), AreaOfTheFields().get(),
                                [&](planning::PlannedTile tile) {
                                    tile.outputDirectory = m_outputDirectory;
                                    platform::MapCell cell;
                                    cell.lat = tile.lat;
                                    cell.lon = tile.lon;
                                    cell.size = extent.step;
                                    cell.code = tile.code;
                                    if (planning::TileExists(tile)) {
                                        cell.state = platform::CellState::OnDisk;
                                        cell.image = CachedTilePicture(
                                            platform::Utf8FromPath(TileRasterOnDisk(tile)));
                                        ++tiles.onDisk;
                                    } else if (m_tilesNotOnServer.count(tile.url) != 0) {
                                        // A fetch found no such tile at this source: nothing to
                                        // download.
                                        cell.state = platform::CellState::NotOnServer;
                                        ++tiles.notOnServer;
                                    } else {
                                        cell.state = platform::CellState::Planned;
                                        tiles.bytesToFetch += tile.estimate;
                                    }
                                    tiles.cells.push_back(std::move(cell));
                                });
    return tiles;
}

void CKestruneDlg::ShowPlanSummary(const std::optional<BoxTiles>& tiles) {
    SetDlgItemText(IDC_PLAN_SUMMARY,
                   tiles ? planning::PlanSummaryText(static_cast<int>(tiles->cells.size()),
                                                     tiles->onDisk, tiles->notOnServer,
                                                     tiles->bytesToFetch)
                         : std::string());
}

void CKestruneDlg::ShowPlanSummary() {
    if (m_tileMap && !m_fetchRunning)
        ShowPlanSummary(TilesOfTheFields());
}

void CKestruneDlg::RememberTilesNotOnServer(const download::FetchOutcome& outcome) {
    for (const download::TileResult& tile : outcome.tiles) {
        if (tile.outcome == download::TileOutcome::NotOnServer)
            m_tilesNotOnServer.insert(tile.plan.url);
        else if (tile.outcome == download::TileOutcome::Processed ||
                 tile.outcome == download::TileOutcome::Present)
            m_tilesNotOnServer.erase(tile.plan.url);
    }
}

void CKestruneDlg::ShowBoxOnMap() {
    if (!m_tileMap || m_fetchRunning)
        return;
    std::optional<BoxTiles> tiles = TilesOfTheFields();
    ShowPlanSummary(tiles);
    if (!tiles) {
        // Half-typed or rejected: no box, and the view stays where the user left it.
        m_tileMap->SetBox(std::nullopt);
        m_tileMap->SetCells({});
        return;
    }
    const bool moved = m_tileMap->Box() != tiles->box;
    m_tileMap->SetBox(tiles->box);
    m_tileMap->SetCells(std::move(tiles->cells));
    if (moved && m_restoredView && m_restoredView->box == tiles->box)
        m_tileMap->SetView(m_restoredView->view);
    else if (moved)
        m_tileMap->ZoomToBox();
    if (moved)
        m_restoredView.reset();
}

void CKestruneDlg::TakeDrawnBox(const platform::GeoBox& box) {
    // The fields are what the running fetch was planned from; a new box waits for its end.
    if (m_fetchRunning)
        return;
    if (box.east > 180) {
        TakeArea(std::make_shared<const planning::AreaShape>(planning::WholeBoxArea(
            {.west = box.west, .south = box.south, .east = box.east, .north = box.north})));
        return;
    }
    SetDlgItemText(IDC_NORTH, WholeDegrees(box.north));
    SetDlgItemText(IDC_WEST, WholeDegrees(box.west));
    SetDlgItemText(IDC_EAST, WholeDegrees(box.east));
    SetDlgItemText(IDC_SOUTH, WholeDegrees(box.south));
}

// Enter starts a fetch only when Fetch itself could be clicked; Escape cancels a running fetch
// and otherwise does nothing, so neither key can throw a typed box away.
void CKestruneDlg::OnKeyboardCommand(int id) {
    if (id == platform::IDOK) {
        if (!m_fetchRunning && GetDlgItem(IDC_FETCH)->IsWindowEnabled()) {
            StoreLastBox();
            OnFetch();
        }
    } else if (id == platform::IDCANCEL) {
        if (m_fetchRunning)
            OnCancel();
    }
}
