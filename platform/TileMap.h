#pragma once
// The tile map control: a box and its tiles on a map of the world, held as values. The Qt back
// end draws them (land outlines, graticule, box, cells coloured by state, legend, a tooltip per
// cell) and lets the user zoom, pan and draw a new box; the headless back end keeps only these
// values, which is what tests read.

#include "platform/Control.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What is known of one tile, from its plan to the end of its fetch.
enum class CellState {
    OnDisk,      // there before the fetch
    Planned,     // to be fetched
    Downloading, // its transfer runs (see MapCell::fraction)
    Processing,  // its worker runs
    Done,        // fetched and processed
    NotOnServer, // the server has no such tile
    Failed,      // transfer or processing failed (see MapCell::reason)
};
inline constexpr CellState kAllCellStates[] = {
    CellState::OnDisk, CellState::Planned,     CellState::Downloading, CellState::Processing,
    CellState::Done,   CellState::NotOnServer, CellState::Failed,
};

// "on disk", "planned", "downloading", "processing", "done", "not on the server", "failed":
// the legend's and the tooltip's words.
std::string_view CellStateText(CellState state);

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};
// The fill of a cell in that state; one place, so the legend and the cells cannot disagree.
Rgb CellColour(CellState state);

// A box in degrees; north > south and east > west for a box that can be planned. One across
// the antimeridian runs on past 180: 178 E to 178 W is west 178, east 182.
struct GeoBox {
    double north = 0, west = 0, east = 0, south = 0;
    bool operator==(const GeoBox&) const = default;
};

// The box a drag between two points draws: widened outward to whole degrees, kept between the
// poles, at least one degree each way and at most the whole turn; a drag across the map's edge
// (the antimeridian, in either direction) gives the box across it, its east past 180.
GeoBox SnapToWholeDegrees(double lat1, double lon1, double lat2, double lon2);

// A picture of a fetched tile drawn in its cell: RGBA rows from the north.
struct CellImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

struct MapCell {
    int lat = 0; // south-west corner
    int lon = 0;
    int size = 1; // degrees each way
    std::string code;
    CellState state = CellState::Planned;
    double fraction = 0; // 0..1, how much of a downloading tile has arrived
    std::string reason;  // why it failed or is absent; may be empty
    // What arrived, drawn in the cell while pictures are shown; shared, as a picture is made
    // once per tile and the cells are replaced with every plan.
    std::shared_ptr<const CellImage> image = nullptr;
    bool operator==(const MapCell&) const = default;
};

// "N38W105: failed (HTTP 503 from the server)", or without the parentheses when there is no
// reason. What the map shows when the pointer rests on a cell.
std::string CellTooltip(const MapCell& cell);

// What part of the world the map shows (plate carree): its centre, and the span, the degrees of
// longitude that fit across and, at half of it, of latitude that fit up. The default is the
// whole world, 360 by 180 degrees.
struct MapView {
    double centerLon = 0;
    double centerLat = 0;
    double span = 360;
    bool operator==(const MapView&) const = default;
};
inline constexpr double kMinViewSpan = 0.5;
inline constexpr double kMaxViewSpan = 360;
// The view kept on the globe: the span within its bounds, the centre between the poles.
MapView ClampView(MapView view);

// How far round a chosen place without bounds its proposed box reaches, in degrees, unless the
// user chose otherwise (TileMapControl::SetPlaceRadius); at most kMaxPlaceRadius.
inline constexpr double kPlaceRadius = 0.5;
inline constexpr double kMaxPlaceRadius = 10;

// A closed ring of (longitude, latitude) points.
using MapRing = std::vector<std::pair<double, double>>;

class TileMapControl : public Control {
public:
    using Control::Control;

    // The outline of an area read from a file (its polygons' rings), drawn over the cells;
    // empty for none. Replaced by the next area; a box drawn by hand clears it.
    void SetOutline(std::vector<MapRing> rings);
    const std::vector<MapRing>& Outline() const { return m_outline; }

    // The box drawn on the map, or none. The view stays: ZoomToBox moves it.
    void SetBox(std::optional<GeoBox> box);
    const std::optional<GeoBox>& Box() const { return m_box; }

    // Replaces every cell, e.g. with a new plan.
    void SetCells(std::vector<MapCell> cells);
    const std::vector<MapCell>& Cells() const { return m_cells; }
    const MapCell* FindCell(const std::string& code) const;
    // The cell under a point of the map, on whichever copy of the world the point lies (the map
    // pans on past 180, where the cells by the line are drawn); nullptr where there is none.
    const MapCell* CellAt(double lon, double lat) const;
    // False when no cell has that code. The fraction is kept in 0..1.
    bool SetCellState(const std::string& code, CellState state, double fraction = 0,
                      const std::string& reason = {});

    // False when no cell has that code.
    bool SetCellImage(const std::string& code, std::shared_ptr<const CellImage> image);
    // Whether the cells' pictures are drawn (the user's check box); on at first.
    bool ImagesShown() const { return m_imagesShown; }
    void UserShowedImages(bool shown);

    const MapView& View() const { return m_view; }
    void SetView(const MapView& view);
    // Shows the whole box with a margin, or the whole world without one.
    void ZoomToBox();
    // Centres the view on a cell without changing the zoom; false when there is none.
    bool CenterOn(const std::string& code);

    // The place last chosen in the search, marked on the map with its name until a box is drawn
    // by hand or another place is chosen.
    struct Marker {
        double lat = 0, lon = 0;
        std::string name;
        bool operator==(const Marker&) const = default;
    };
    const std::optional<Marker>& MarkedPlace() const { return m_marker; }
    void ForgetChosenPlace();
    // How far round a chosen place without bounds the back end's proposed box reaches: the
    // user's choice, kept within 0 to kMaxPlaceRadius degrees; false, and unchanged, for a
    // radius outside them.
    [[nodiscard]] bool SetPlaceRadius(double degrees);
    double PlaceRadius() const { return m_placeRadius; }

    // Told when the user has drawn a new box on the map (already snapped).
    void OnBoxDrawn(std::function<void(const GeoBox&)> handler) { m_boxDrawn = std::move(handler); }

    // The back end reports the user's input with these.
    void UserDrewBox(const GeoBox& box);
    // A place chosen in the search: its box is proposed as a drawn one would be, the place is
    // marked, and the view centres on it, now and when the map next zooms to that box.
    void UserChosePlace(const GeoBox& box, double lat, double lon, std::string name);
    // Wheel zoom and drag pan: the view changes without being echoed back.
    void UserMovedView(const MapView& view);

private:
    std::vector<MapRing> m_outline;
    std::optional<GeoBox> m_box;
    std::vector<MapCell> m_cells;
    MapView m_view;
    std::function<void(const GeoBox&)> m_boxDrawn;
    struct ChosenPlace {
        GeoBox box;
        double lat = 0, lon = 0;
    };
    std::optional<ChosenPlace> m_chosenPlace;
    std::optional<Marker> m_marker;
    bool m_imagesShown = true;
    double m_placeRadius = kPlaceRadius;

    void ProposeBox(const GeoBox& box);
};

} // namespace platform
