#include "platform/TileMap.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::string_view CellStateText(CellState state) {
    switch (state) {
    case CellState::OnDisk:
        return "on disk";
    case CellState::Planned:
        return "planned";
    case CellState::Downloading:
        return "downloading";
    case CellState::Processing:
        return "processing";
    case CellState::Done:
        return "done";
    case CellState::NotOnServer:
        return "not on the server";
    case CellState::Failed:
        return "failed";
    }
    return "";
}

Rgb CellColour(CellState state) {
    switch (state) {
    case CellState::OnDisk:
        return {90, 140, 220}; // blue: nothing to do
    case CellState::Planned:
        return {200, 200, 200}; // grey: waiting
    case CellState::Downloading:
        return {250, 200, 60}; // amber
    case CellState::Processing:
        return {170, 110, 220}; // violet
    case CellState::Done:
        return {70, 180, 90}; // green
    case CellState::NotOnServer:
        return {255, 255, 255}; // white: nothing there, which is no fault
    case CellState::Failed:
        return {220, 50, 50}; // red
    }
    return {};
}

GeoBox SnapToWholeDegrees(double lat1, double lon1, double lat2, double lon2) {
    GeoBox box;
    box.south = std::clamp(std::floor(std::min(lat1, lat2)), -90.0, 89.0);
    box.north = std::clamp(std::ceil(std::max(lat1, lat2)), box.south + 1, 90.0);
    const double west = std::floor(std::min(lon1, lon2));
    const double east = std::max(std::ceil(std::max(lon1, lon2)), west + 1);
    if (east - west >= 360) {
        box.west = -180, box.east = 180;
        return box;
    }
    // The map pans on past 180 into the next copy of the world: the box is brought by whole
    // turns to a west within -180 to 180, and runs on past 180 where it crosses the line there.
    const double turns = std::floor((west + 180) / 360);
    box.west = west - 360 * turns;
    box.east = east - 360 * turns;
    return box;
}

std::string CellTooltip(const MapCell& cell) {
    // Built piecewise: GCC 12 at -O2 warns of an overlap in `" " + std::to_string(...)`.
    std::string text = cell.code;
    text += ": ";
    text += CellStateText(cell.state);
    if (cell.state == CellState::Downloading) {
        text += ' ';
        text += std::to_string(static_cast<int>(std::lround(cell.fraction * 100)));
        text += '%';
    }
    if (!cell.reason.empty()) {
        text += " (";
        text += cell.reason;
        text += ')';
    }
    return text;
}

void TileMapControl::SetBox(std::optional<GeoBox> box) {
    m_box = box;
    Changed();
}

void TileMapControl::SetOutline(std::vector<MapRing> rings) {
    m_outline = std::move(rings);
    Changed();
}

void TileMapControl::SetCells(std::vector<MapCell> cells) {
    m_cells = std::move(cells);
    Changed();
}

// The first match wins. The pointer leads into m_cells, so it must not be kept across SetCells.
const MapCell* TileMapControl::FindCell(const std::string& code) const {
    for (const MapCell& cell : m_cells)
        if (cell.code == code)
            return &cell;
    return nullptr;
}

const MapCell* TileMapControl::CellAt(double lon, double lat) const {
    for (const MapCell& cell : m_cells) {
        const double east = lon - cell.lon;
        if (east - 360 * std::floor(east / 360) < cell.size && lat >= cell.lat &&
            lat < cell.lat + cell.size)
            return &cell;
    }
    return nullptr;
}

bool TileMapControl::SetCellState(const std::string& code, CellState state, double fraction,
                                  const std::string& reason) {
    for (MapCell& cell : m_cells) {
        if (cell.code != code)
            continue;
        cell.state = state;
        // std::clamp would let a NaN through, so a fraction that is not finite, infinity included,
        // becomes 0.
        cell.fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
        cell.reason = reason;
        Changed();
        return true;
    }
    return false;
}

bool TileMapControl::SetCellImage(const std::string& code, std::shared_ptr<const CellImage> image) {
    for (MapCell& cell : m_cells) {
        if (cell.code != code)
            continue;
        cell.image = std::move(image);
        Changed();
        return true;
    }
    return false;
}

void TileMapControl::UserShowedImages(bool shown) {
    m_imagesShown = shown;
    Changed();
}

MapView ClampView(MapView view) {
    if (!std::isfinite(view.span) || !std::isfinite(view.centerLon) ||
        !std::isfinite(view.centerLat))
        return MapView{};
    view.span = std::clamp(view.span, kMinViewSpan, kMaxViewSpan);
    view.centerLat = std::clamp(view.centerLat, -90.0, 90.0);
    view.centerLon = std::clamp(view.centerLon, -360.0, 360.0);
    return view;
}

void TileMapControl::SetView(const MapView& view) {
    m_view = ClampView(view);
    Changed();
}

void TileMapControl::ZoomToBox() {
    if (!m_box) {
        SetView(MapView{});
        return;
    }
    const GeoBox& b = *m_box;
    MapView view;
    view.centerLon = (b.west + b.east) / 2;
    view.centerLat = (b.south + b.north) / 2;
    // A third more than the box, so its edges and neighbours are seen; the span counts
    // latitude twice, as the view shows half as many degrees up as across.
    view.span = std::max(std::abs(b.east - b.west), 2 * std::abs(b.north - b.south)) * 1.35 + 1;
    // A chosen place stands in the middle, unless the box would then not show whole (a
    // country's label point may lie far from its box's middle).
    if (m_chosenPlace && m_chosenPlace->box == b &&
        std::max(b.east - m_chosenPlace->lon, m_chosenPlace->lon - b.west) <= view.span / 2 &&
        std::max(b.north - m_chosenPlace->lat, m_chosenPlace->lat - b.south) <= view.span / 4) {
        view.centerLon = m_chosenPlace->lon;
        view.centerLat = m_chosenPlace->lat;
    }
    m_chosenPlace.reset();
    SetView(view);
}

bool TileMapControl::CenterOn(const std::string& code) {
    const MapCell* cell = FindCell(code);
    if (!cell)
        return false;
    MapView view = m_view;
    view.centerLon = cell->lon + cell->size / 2.0;
    view.centerLat = cell->lat + cell->size / 2.0;
    SetView(view);
    return true;
}

bool TileMapControl::SetPlaceRadius(double degrees) {
    // Also false for NaN.
    if (!(degrees >= 0 && degrees <= kMaxPlaceRadius))
        return false;
    m_placeRadius = degrees;
    return true;
}

void TileMapControl::ForgetChosenPlace() {
    m_marker.reset();
    Changed();
}

void TileMapControl::ProposeBox(const GeoBox& box) {
    SetOutline({});
    if (m_boxDrawn)
        m_boxDrawn(box);
}

void TileMapControl::UserDrewBox(const GeoBox& box) {
    if (!IsWindowEnabled())
        return;
    m_marker.reset();
    ProposeBox(box);
}

void TileMapControl::UserChosePlace(const GeoBox& box, double lat, double lon, std::string name) {
    m_chosenPlace = ChosenPlace{box, lat, lon};
    MapView view = m_view;
    view.centerLon = lon;
    view.centerLat = lat;
    SetView(view);
    // While a fetch holds the fields, the search only shows the place.
    if (!IsWindowEnabled())
        return;
    ProposeBox(box);
    m_marker = Marker{lat, lon, std::move(name)};
    Changed();
}

void TileMapControl::UserMovedView(const MapView& view) {
    m_view = ClampView(view);
}

} // namespace platform
