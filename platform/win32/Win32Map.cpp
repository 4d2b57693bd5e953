// The map control's window: its children (the place search and its matches, the buttons that
// zoom to the box and show the whole world, the pictures' check box, the tooltip), its painting
// through the scene every back end shares, and its input: a left drag draws a box snapped to
// whole degrees; a middle drag, Space with a left drag or the arrow keys pan; the wheel and +/-
// zoom, B to the box, Home the whole world. The pointer's coordinates follow it in the legend
// strip.

#include "platform/win32/Win32Map.h"

#include "platform/Dialog.h"
#include "platform/MapGeography.h"
#include "platform/MapScene.h"
#include "platform/win32/Win32Dialog.h"
#include "platform/win32/Win32DialogTemplate.h"
#include "platform/win32/Win32MapCanvas.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform::win32 {
namespace {

using namespace Gdiplus;

// The GDI+ token; zero while GDI+ is not started.
ULONG_PTR g_gdiplus = 0;

// Window ids of the children, which come back in the low word of WM_COMMAND's wParam.
enum ChildId : int { kSearchId = 1, kMatchesId, kPicturesId, kZoomToBoxId, kWholeWorldId };
constexpr UINT_PTR kSearchKeys = 1;
constexpr UINT_PTR kMatchesPointer = 2;

Colour SystemColour(int index) {
    const COLORREF colour = ::GetSysColor(index);
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour), 255};
}

// The state of one map window, made at WM_NCCREATE, deleted at WM_NCDESTROY and reached through
// the window's user data. `control` is null until AttachTileMap sets it; it is not owned and has
// to outlive its use here. The current view is kept in the control, not in this struct.
struct MapWindow {
    HWND window = nullptr;
    TileMapControl* control = nullptr;
    HWND search = nullptr, matches = nullptr, pictures = nullptr, tooltip = nullptr;
    HWND zoomToBox = nullptr, wholeWorld = nullptr;
    HFONT font = nullptr;
    enum class Drag { None, Pan, Box } drag = Drag::None;
    // In window pixels. They are the two corners of a box being drawn; a pan uses their difference
    // together with `viewAtStart`.
    PixelPoint dragStart, dragNow;
    MapView viewAtStart;
    bool spaceHeld = false;
    std::optional<PixelPoint> pointer; // over the window, in its pixels
    // The places behind the rows of the matches list, index for index. The pointers are not owned.
    std::vector<const Place*> found;
    // A cache, good for a client area of `layoutSize`; Metrics() clears it when the resolution
    // changes.
    std::optional<MapLayout> layout;
    SIZE layoutSize{};
    std::unique_ptr<Win32MapTextMetrics> metrics;
    UINT metricsDpi = 0;
    std::wstring tip;
    // The match under the pointer in the list, whose details the list's tooltip shows.
    int matchUnderPointer = -1;
    std::wstring matchTip;

    double Scale() const { return DpiOf(window) / 96.0; }
    const Win32MapTextMetrics& Metrics();
    const MapLayout& Layout();
    MapProjection Projection() { return MapProjection{Layout().area, control->View()}; }
    void Paint(HDC dc);
    void PlaceChildren();
    void ZoomBy(double factor, PixelPoint about);
    void PanByPixels(double dx, double dy);
    void ZoomToBox();
    void ShowWholeWorld();
    LRESULT PixelOf(double lon, double lat);
    // Where the pointer rests over the map (longitude, latitude); nullopt off it.
    std::optional<std::pair<double, double>> PointerOnMap();
    void PointerMoved(std::optional<PixelPoint> point);
    void FindPlaces();
    void ChoosePlace(int match);
    void UpdateTip(PixelPoint point);
    // The local spelling, population and place of a match, as its tooltip gives them.
    std::string MatchDetails(int row) const;
    std::optional<GeoBox> Drawing();
};

// How wide a control's own text is in `font`.
int TextWidthOf(HWND control, HFONT font) {
    const std::wstring text = WideText(WindowTextOf(control));
    SIZE extent{};
    HDC dc = ::GetDC(control);
    // A window's DC starts with the system font, so without this the width would be that font's.
    // The old object goes back before the DC is released.
    HGDIOBJ old = ::SelectObject(dc, font);
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return extent.cx;
}

// Null before WM_NCCREATE and after WM_NCDESTROY. The cast holds only for windows of the map's
// class.
MapWindow* MapOf(HWND window) {
    return reinterpret_cast<MapWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Built at first use and again when the window's dots per inch have changed, for example after a
// move from a monitor at 96 to one at 144. A rebuild ends the life of the object an earlier
// reference names.
const Win32MapTextMetrics& MapWindow::Metrics() {
    const UINT dpi = DpiOf(window);
    if (!metrics || metricsDpi != dpi) {
        // Zeroed, so that without a font the face name stays empty and the fallback name below is
        // used.
        LOGFONTW face{};
        if (font)
            ::GetObjectW(font, sizeof face, &face);
        const double points = control ? control->Owner().Template().fontPointSize : 8;
        metrics = std::make_unique<Win32MapTextMetrics>(
            face.lfFaceName[0] ? face.lfFaceName : L"Tahoma", points, dpi);
        metricsDpi = dpi;
        // The layout was made from the old text sizes, so it goes even if the client area stays
        // the same.
        layout.reset();
    }
    return *metrics;
}

const MapLayout& MapWindow::Layout() {
    RECT client;
    ::GetClientRect(window, &client);
    // Has to come before the test, because a change of resolution clears `layout` in this call.
    const Win32MapTextMetrics& textMetrics = Metrics();
    if (!layout || layoutSize.cx != client.right || layoutSize.cy != client.bottom) {
        const double lineHeight =
            textMetrics.Measure("Ag", TextStyle{textMetrics.BasePoints()}).height;
        layout = LayOutMap(client.right, client.bottom, lineHeight + 4 * Scale(), textMetrics);
        layoutSize = SIZE{client.right, client.bottom};
    }
    return *layout;
}

// The box of the drag under way. Painting and the button's release both take it from here, so the
// box shown is the box handed over for the same two points.
std::optional<GeoBox> MapWindow::Drawing() {
    if (drag != Drag::Box)
        return std::nullopt;
    const MapProjection projection = Projection();
    // ToGeo gives the longitude first, while SnapToWholeDegrees takes the latitude first.
    const auto [lon1, lat1] = projection.ToGeo(dragStart);
    const auto [lon2, lat2] = projection.ToGeo(dragNow);
    return SnapToWholeDegrees(lat1, lon1, lat2, lon2);
}

void MapWindow::Paint(HDC dc) {
    RECT client;
    ::GetClientRect(window, &client);
    // An empty client area leaves nothing to paint, and the scene below needs a control.
    if (client.right <= 0 || client.bottom <= 0 || !control)
        return;
    // Drawn into a back buffer, so a repaint never flickers.
    HDC buffer = ::CreateCompatibleDC(dc);
    // Made from the target DC, not from `buffer`: a new memory DC holds a monochrome bitmap, and
    // one compatible with it would be monochrome too.
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ previous = ::SelectObject(buffer, bitmap);
    {
        // The inner block ends the Graphics before BitBlt, so that GDI+ has finished with the
        // buffer when GDI copies and deletes it.
        Graphics graphics(buffer);
        graphics.SetPageUnit(UnitPixel);
        // The focus shows as a thicker frame in the highlight colour, which is why both focus
        // messages ask for a repaint.
        const bool focused = ::GetFocus() == window;
        // The children that lie over the map, turned from screen to window pixels for the scene.
        // One that could not be made is skipped.
        std::vector<PixelRect> keepClear;
        for (HWND child : {search, zoomToBox, wholeWorld}) {
            RECT rect{};
            if (!child)
                continue;
            ::GetWindowRect(child, &rect);
            ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
            keepClear.push_back({static_cast<double>(rect.left), static_cast<double>(rect.top),
                                 static_cast<double>(rect.right - rect.left),
                                 static_cast<double>(rect.bottom - rect.top)});
        }
        const MapSceneInput input{
            .control = *control,
            .layout = Layout(),
            .window = SystemColour(COLOR_BTNFACE),
            .windowText = SystemColour(COLOR_BTNTEXT),
            .frame = SystemColour(focused ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW),
            .frameWidth = (focused ? 2.0 : 1.0) * Scale(),
            .keepClear = std::move(keepClear),
            .drawing = Drawing(),
            .pointer = PointerOnMap(),
        };
        Win32MapCanvas canvas(graphics, Metrics());
        DrawScene(BuildMapScene(input, Metrics()), canvas);
    }
    ::BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
    ::SelectObject(buffer, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(buffer);
}

// Places the children by the layout's map area and foot. AttachTileMap calls it once they exist,
// and WM_SIZE again for each new size.
void MapWindow::PlaceChildren() {
    if (!search)
        return;
    const PixelRect& area = Layout().area;
    // A height of 12 dialog units, turned into pixels by the dialog's font. The bound below keeps
    // the field at least 12 pixels high.
    RECT field{0, 0, 0, 12};
    ::MapDialogRect(::GetParent(window), &field);
    const int fieldHeight = std::max<LONG>(field.bottom, 12);
    TEXTMETRICW text{};
    HDC dc = ::GetDC(window);
    HGDIOBJ old = ::SelectObject(dc, font);
    ::GetTextMetricsW(dc, &text);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    const int margin = static_cast<int>(4 * Scale());
    // With characters 6 pixels wide the field wants 16 * 6 + 24 = 120. On a map area 100 wide with
    // a margin of 4 it gets 92, and it is never under 40.
    const int width = std::max(40, std::min(static_cast<int>(area.width) - 2 * margin,
                                            static_cast<int>(16 * text.tmAveCharWidth + 24)));
    const int left = static_cast<int>(area.left) + margin,
              top = static_cast<int>(area.top) + margin;
    ::MoveWindow(search, left, top, width, fieldHeight, TRUE);
    ::MoveWindow(matches, left, top + fieldHeight, width, fieldHeight * 8, TRUE);
    // Each button as wide as its word, at least square, in the map's top right corner.
    const auto buttonWidth = [&](HWND button) {
        return std::max<int>(fieldHeight,
                             TextWidthOf(button, font) + 2 * static_cast<int>(text.tmAveCharWidth));
    };
    // Laid from the right edge inwards: the world button first, then the box button 2 logical
    // pixels to its left, so a wider word moves only what lies left of it.
    const int right = static_cast<int>(area.left + area.width) - margin;
    const int worldWidth = buttonWidth(wholeWorld), boxWidth = buttonWidth(zoomToBox);
    ::MoveWindow(wholeWorld, right - worldWidth, top, worldWidth, fieldHeight, TRUE);
    ::MoveWindow(zoomToBox, right - worldWidth - static_cast<int>(2 * Scale()) - boxWidth, top,
                 boxWidth, fieldHeight, TRUE);
    // Only as wide as it needs: the pointer's coordinates stand on the same row, to the right.
    const PixelRect& box = Layout().foot.pictures;
    const int check =
        ::MulDiv(::GetSystemMetrics(SM_CXMENUCHECK), static_cast<int>(DpiOf(window)), 96);
    const int picturesWidth =
        std::min(static_cast<int>(box.width),
                 TextWidthOf(pictures, font) + check + 2 * static_cast<int>(text.tmAveCharWidth));
    ::MoveWindow(pictures, static_cast<int>(box.left), static_cast<int>(box.top), picturesWidth,
                 static_cast<int>(box.height), TRUE);
}

// Packs the pixel with x in the low word and y in the high one, or answers -1 for a coordinate the
// map does not show at present.
LRESULT MapWindow::PixelOf(double lon, double lat) {
    // Answered for the window as the screen shows it.
    ::RedrawWindow(::GetAncestor(window, GA_ROOT), nullptr, nullptr,
                   RDW_UPDATENOW | RDW_ALLCHILDREN);
    const PixelPoint point = Projection().ToPixels(lon, lat);
    if (!Layout().area.Contains(point))
        return -1;
    return MAKELONG(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
}

// Only the control's view changes here; the drawing follows with the next WM_PAINT. FALSE leaves
// out the erase, since Paint covers the whole client area.
void MapWindow::ZoomToBox() {
    control->ZoomToBox();
    ::InvalidateRect(window, nullptr, FALSE);
}

void MapWindow::ShowWholeWorld() {
    control->SetView(MapView{});
    ::InvalidateRect(window, nullptr, FALSE);
}

// Worked out from the stored pixel at each call, so the coordinates stay right when the view moves
// under a resting pointer.
std::optional<std::pair<double, double>> MapWindow::PointerOnMap() {
    if (!pointer || !Layout().area.Contains(*pointer))
        return std::nullopt;
    return Projection().ToGeo(*pointer);
}

void MapWindow::PointerMoved(std::optional<PixelPoint> point) {
    // One TrackMouseEvent call brings one leave message, so tracking is asked for again each time
    // the pointer comes back, that is when none was recorded before.
    if (point && !pointer) {
        // Told when the pointer leaves, so the coordinates go with it.
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = window;
        ::TrackMouseEvent(&track);
    }
    pointer = point;
    // The coordinates in the legend strip.
    const PixelRect& foot = Layout().foot.pictures;
    // Only this strip is invalidated, so a plain move of the pointer leaves the map on the screen
    // untouched.
    const RECT strip{0, static_cast<LONG>(foot.top), static_cast<LONG>(Layout().width),
                     static_cast<LONG>(foot.top + foot.height)};
    ::InvalidateRect(window, &strip, FALSE);
}

// Sets the new span first, measures how far the geographic point under `about` has slid, and then
// shifts the centre back by that much. A factor above 1 zooms in.
void MapWindow::ZoomBy(double factor, PixelPoint about) {
    // The point under `about` stays where it is.
    const auto before = Projection().ToGeo(about);
    MapView view = control->View();
    // A span of 40 and a factor of 1.25 give 32, if the limits allow it. At a limit the span
    // stays, so `before` and `after` agree and the centre does too.
    view.span = std::clamp(view.span / factor, kMinViewSpan, kMaxViewSpan);
    // Projection() reads the view from the control, so the new span has to be there before `after`
    // can be measured.
    control->UserMovedView(view);
    const auto after = Projection().ToGeo(about);
    view.centerLon += before.first - after.first;
    view.centerLat += before.second - after.second;
    control->UserMovedView(view);
    ::InvalidateRect(window, nullptr, FALSE);
}

// Moves the picture, not the view: a positive dx pushes it right, so the centre goes west. Pixel
// rows grow downwards and latitude upwards, hence the opposite sign for dy. At 4 pixels to the
// degree, a dx of 40 lowers the centre's longitude by 10.
void MapWindow::PanByPixels(double dx, double dy) {
    const double scale = Projection().Scale();
    MapView view = control->View();
    view.centerLon -= dx / scale;
    view.centerLat += dy / scale;
    control->UserMovedView(view);
    ::InvalidateRect(window, nullptr, FALSE);
}

// Fills `found` and the list box together at each change of the search text. Their rows have to
// agree, because ChoosePlace and MatchDetails look a row up in `found`.
void MapWindow::FindPlaces() {
    const PlaceNames& places = MapPlaceNames();
    const std::string query = WindowTextOf(search);
    found = places.Find(query, 12);
    std::vector<std::string> labels;
    for (const Place* place : found)
        labels.push_back(places.Label(*place));
    // A query of blanks alone gets no message, so without labels the list is hidden.
    if (found.empty() && query.find_first_not_of(" \t") != std::string::npos) {
        // A misspelling gets the nearest name, which Enter or a click then chooses.
        const Place* closest = places.Closest(query);
        // Without a near name this row is text only: `found` stays empty, and ChoosePlace ignores
        // a click on it.
        labels.push_back(NoPlaceText(query, closest));
        if (closest)
            found.push_back(closest);
    }
    ::SendMessageW(matches, LB_RESETCONTENT, 0, 0);
    // As wide as its longest entry, so no name is cut, within the map.
    RECT field;
    ::GetWindowRect(search, &field);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&field), 2);
    int widest = field.right - field.left;
    HDC dc = ::GetDC(matches);
    HGDIOBJ old = ::SelectObject(dc, font);
    for (const std::string& label : labels) {
        const std::wstring text = WideText(label);
        ::SendMessageW(matches, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        // Leaves room for the scroll bar, whether it shows or not, and for 12 logical pixels
        // around the text.
        widest = std::max<int>(widest, extent.cx + ::GetSystemMetrics(SM_CXVSCROLL) +
                                           static_cast<int>(12 * Scale()));
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(matches, dc);
    const PixelRect& area = Layout().area;
    // The width left from the field to the map's right edge. An entry that needs 200 pixels in a
    // room of 150 gets a list 150 wide, but the list is never narrower than the field.
    const int room =
        static_cast<int>(area.left + area.width) - field.left - static_cast<int>(4 * Scale());
    // Only the size changes here; the position stays as PlaceChildren set it. SW_SHOWNA then shows
    // the list without activating it.
    RECT list;
    ::GetWindowRect(matches, &list);
    ::SetWindowPos(matches, nullptr, 0, 0,
                   std::max<int>(std::min(widest, room), field.right - field.left),
                   list.bottom - list.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(matches, labels.empty() ? SW_HIDE : SW_SHOWNA);
}

// A row with no place behind it is ignored, so callers can pass on LB_GETCURSEL's answer as it is,
// LB_ERR (-1) included.
void MapWindow::ChoosePlace(int match) {
    if (match < 0 || static_cast<std::size_t>(match) >= found.size())
        return;
    // Copied, so that the calls below do not depend on `found`, which FindPlaces replaces.
    const Place place = *found[static_cast<std::size_t>(match)];
    ::ShowWindow(matches, SW_HIDE);
    control->UserChosePlace(BoxAroundPlace(place, control->PlaceRadius()), place.lat, place.lon,
                            place.name);
    ::InvalidateRect(window, nullptr, FALSE);
}

std::string MapWindow::MatchDetails(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= found.size())
        return {};
    return MapPlaceNames().Details(*found[static_cast<std::size_t>(row)]);
}

// Runs on each mouse move but only keeps the text; the tooltip fetches it through
// TTN_GETDISPINFOW.
void MapWindow::UpdateTip(PixelPoint point) {
    std::wstring text;
    if (Layout().area.Contains(point)) {
        const auto [lon, lat] = Projection().ToGeo(point);
        if (const MapCell* cell = control->CellAt(lon, lat))
            text = WideText(CellTooltip(*cell));
    }
    // While the pointer stays over the same text nothing is sent, so the tip is not redrawn at
    // each move.
    if (text == tip || !tooltip)
        return;
    // Stored before the message goes out, because the tooltip may ask for the text at once and is
    // answered from `tip`.
    tip = text;
    ::SendMessageW(tooltip, text.empty() ? TTM_POP : TTM_UPDATE, 0, 0);
}

// The search field: Enter takes the chosen match (the first by default) rather than starting a
// fetch, the arrows move among the matches, Escape empties it.
LRESULT CALLBACK SearchKeys(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                            DWORD_PTR data) {
    auto* map = reinterpret_cast<MapWindow*>(data);
    switch (message) {
    case WM_GETDLGCODE:
        // lParam holds the key message being asked about and can be null. Claiming Enter and
        // Escape keeps the dialog from taking them for its default and cancel buttons, while Tab
        // stays with the dialog.
        if (lParam && (reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN ||
                       reinterpret_cast<const MSG*>(lParam)->wParam == VK_ESCAPE))
            return DLGC_WANTALLKEYS | ::DefSubclassProc(edit, message, wParam, lParam);
        break;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            const LRESULT selected = ::SendMessageW(map->matches, LB_GETCURSEL, 0, 0);
            // With nothing found, row 0 is out of range and ChoosePlace does nothing; Enter is
            // used up all the same.
            map->ChoosePlace(selected == LB_ERR ? 0 : static_cast<int>(selected));
            return 0;
        }
        // Setting the text raises EN_CHANGE, so FindPlaces runs first. Hiding the list has to come
        // after it, as FindPlaces may show it.
        if (wParam == VK_ESCAPE) {
            ::SetWindowTextW(edit, L"");
            ::ShowWindow(map->matches, SW_HIDE);
            return 0;
        }
        if ((wParam == VK_DOWN || wParam == VK_UP) && !map->found.empty()) {
            const auto count = static_cast<LRESULT>(map->found.size());
            LRESULT selected = ::SendMessageW(map->matches, LB_GETCURSEL, 0, 0);
            // The first press selects row 0, whichever arrow it is. Later ones step by one and
            // stop at the ends: of 3 rows, Down on row 2 stays there. LB_SETCURSEL sends no
            // LBN_SELCHANGE, so moving about chooses nothing.
            selected = selected == LB_ERR ? 0 : selected + (wParam == VK_DOWN ? 1 : -1);
            ::SendMessageW(map->matches, LB_SETCURSEL,
                           static_cast<WPARAM>(std::clamp<LRESULT>(selected, 0, count - 1)), 0);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == L'\r' || wParam == 27)
            return 0; // taken as keys above; no beep
        break;
    // A subclass has to be taken off before its window is gone; the message still goes on to the
    // next procedure.
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(edit, &SearchKeys, id);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

// The list of matches: its tooltip follows the entry under the pointer.
LRESULT CALLBACK MatchesPointer(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                DWORD_PTR data) {
    auto* map = reinterpret_cast<MapWindow*>(data);
    if (message == WM_MOUSEMOVE) {
        const LRESULT at = ::SendMessageW(list, LB_ITEMFROMPOINT, 0, lParam);
        // The high word is set when the point lies outside the list's client area; otherwise the
        // low word is the row nearest to it.
        const int row = HIWORD(at) ? -1 : static_cast<int>(LOWORD(at));
        // Only a change of row reaches the tooltip. The row is stored first, since the answer to
        // the tooltip's question is looked up by it.
        if (row != map->matchUnderPointer) {
            map->matchUnderPointer = row;
            ::SendMessageW(map->tooltip, row < 0 ? TTM_POP : TTM_UPDATE, 0, 0);
        }
    } else if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(list, &MatchesPointer, id);
    }
    return ::DefSubclassProc(list, message, wParam, lParam);
}

// These macros keep the sign. With the mouse captured, a drag can leave the window at the left or
// top, and LOWORD would turn -5 into 65531.
PixelPoint PointOf(LPARAM lParam) {
    return {static_cast<double>(GET_X_LPARAM(lParam)), static_cast<double>(GET_Y_LPARAM(lParam))};
}

// Creates and deletes the MapWindow and turns messages into calls on it. A case that breaks
// instead of returning ends in the default procedure.
LRESULT CALLBACK MapProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* map = new MapWindow;
        map->window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(map));
    }
    MapWindow* map = MapOf(window);
    if (!map)
        return ::DefWindowProcW(window, message, wParam, lParam);
    // The children are already destroyed when this arrives, so their subclass procedures no longer
    // use the MapWindow. The pointer is cleared before the delete so that MapOf cannot return it
    // afterwards.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete map;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    if (!map->control)
        return ::DefWindowProcW(window, message, wParam, lParam);
    TileMapControl& control = *map->control;
    // The number is known only at run time, so it cannot be a case label. Longitude and latitude
    // come in millionths of a degree: 12500000 is 12.5.
    static const UINT pixelOf = ::RegisterWindowMessageW(kMapPixelOfMessage);
    if (pixelOf && message == pixelOf)
        return map->PixelOf(static_cast<double>(static_cast<INT_PTR>(wParam)) / 1e6,
                            static_cast<double>(lParam) / 1e6);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window, &paint);
        map->Paint(dc);
        ::EndPaint(window, &paint);
        return 0;
    }
    // The caller brings its own DC in wParam, so there is no BeginPaint here.
    case WM_PRINTCLIENT:
        map->Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    // Reports the background as done. Paint covers it all, and an erase before it would flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        map->PlaceChildren();
        ::InvalidateRect(window, nullptr, FALSE);
        return 0;
    // Keeps the arrows and characters from the dialog, as they pan and zoom here. Tab and Enter
    // are not asked for and stay with the dialog.
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // If Space is let go while another window has the focus, its WM_KEYUP goes there, and the
        // flag would stay set.
        if (message == WM_KILLFOCUS)
            map->spaceHeld = false;
        ::InvalidateRect(window, nullptr, FALSE);
        return 0;
    // The capture keeps the moves and the release coming when the drag leaves the window.
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
        ::SetFocus(window);
        ::SetCapture(window);
        // A box needs the left button, no Space and an enabled control. Any other press pans, so a
        // disabled map can still be looked around in.
        map->drag = message == WM_LBUTTONDOWN && !map->spaceHeld && control.IsWindowEnabled()
                        ? MapWindow::Drag::Box
                        : MapWindow::Drag::Pan;
        map->dragStart = map->dragNow = PointOf(lParam);
        map->viewAtStart = control.View();
        return 0;
    case WM_MOUSEMOVE:
        map->UpdateTip(PointOf(lParam));
        map->PointerMoved(PointOf(lParam));
        // Without a drag the map itself has not changed, and PointerMoved has already asked for
        // its strip.
        if (map->drag == MapWindow::Drag::None)
            return 0;
        map->dragNow = PointOf(lParam);
        if (map->drag == MapWindow::Drag::Pan) {
            const double scale = map->Projection().Scale();
            // Counted from the view and the point at the press, not from the last move, so
            // rounding does not add up along the way.
            MapView view = map->viewAtStart;
            view.centerLon -= (map->dragNow.x - map->dragStart.x) / scale;
            view.centerLat += (map->dragNow.y - map->dragStart.y) / scale;
            control.UserMovedView(view);
        }
        ::InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
        if (map->drag == MapWindow::Drag::Box) {
            // The release gives the second corner. The distance tested below is the sum of both
            // directions: at 96 dots per inch, 3 across and 1 down make a box, 2 and 1 do not.
            map->dragNow = PointOf(lParam);
            // Has to be read while `drag` is still Box; after the next line Drawing() gives
            // nullopt, and the box is dereferenced below.
            const std::optional<GeoBox> box = map->Drawing();
            map->drag = MapWindow::Drag::None;
            // A click without a drag draws nothing.
            if (std::abs(map->dragNow.x - map->dragStart.x) +
                    std::abs(map->dragNow.y - map->dragStart.y) >=
                4 * map->Scale())
                control.UserDrewBox(*box);
        }
        map->drag = MapWindow::Drag::None;
        ::ReleaseCapture();
        ::InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_MOUSELEAVE:
        map->PointerMoved(std::nullopt);
        return 0;
    // When another window takes the capture, the drag ends without a box.
    case WM_CAPTURECHANGED:
        map->drag = MapWindow::Drag::None;
        return 0;
    case WM_MOUSEWHEEL: {
        // One notch is 120, and finer wheels send parts of it. A delta of 240 gives a factor of
        // 1.25 * 1.25 = 1.5625, and -120 gives 0.8.
        const double steps = GET_WHEEL_DELTA_WPARAM(wParam) / 120.0;
        // Wheel messages carry screen coordinates, unlike the button and move messages, so they
        // are converted first.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ScreenToClient(window, &at);
        if (steps != 0)
            map->ZoomBy(std::pow(1.25, steps),
                        {static_cast<double>(at.x), static_cast<double>(at.y)});
        return 0;
    }
    case WM_KEYDOWN: {
        const PixelRect& area = map->Layout().area;
        // One press moves by an eighth of the map area: 100 pixels on a map 800 wide. The picture
        // is pushed against the arrow, so the view goes the arrow's way.
        const double stepX = area.width / 8, stepY = area.height / 8;
        switch (wParam) {
        case VK_SPACE:
            map->spaceHeld = true;
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
            return 0;
        case VK_LEFT:
            map->PanByPixels(stepX, 0);
            return 0;
        case VK_RIGHT:
            map->PanByPixels(-stepX, 0);
            return 0;
        case VK_UP:
            map->PanByPixels(0, stepY);
            return 0;
        case VK_DOWN:
            map->PanByPixels(0, -stepY);
            return 0;
        // A letter's key code is that of its capital, so B works with and without Shift.
        case 'B':
            map->ZoomToBox();
            return 0;
        case VK_HOME:
            map->ShowWholeWorld();
            return 0;
        default:
            break;
        }
        break;
    }
    case WM_KEYUP:
        // A pan under way goes on after this, because `drag` was settled when the button went
        // down.
        if (wParam == VK_SPACE) {
            map->spaceHeld = false;
            ::SetCursor(::LoadCursorW(nullptr, IDC_CROSS));
            return 0;
        }
        break;
    case WM_CHAR: {
        const PixelRect& area = map->Layout().area;
        const PixelPoint centre{area.left + area.width / 2, area.top + area.height / 2};
        // Read as characters, so the keypad and other keyboard layouts work too. Taking '=' as
        // well spares the Shift key where it shares a key with '+'.
        if (wParam == L'+' || wParam == L'=')
            map->ZoomBy(1.5, centre);
        else if (wParam == L'-')
            map->ZoomBy(1 / 1.5, centre);
        return 0;
    }
    case WM_SETCURSOR:
        // The parent is asked first and wins if it sets a cursor. Otherwise the hand is set again
        // here, since the default would bring back the class's cross at the next move.
        if (LOWORD(lParam) == HTCLIENT && map->spaceHeld &&
            !::SendMessageW(::GetParent(window), WM_SETCURSOR, wParam, lParam)) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == kSearchId && HIWORD(wParam) == EN_CHANGE)
            map->FindPlaces();
        else if (LOWORD(wParam) == kMatchesId && HIWORD(wParam) == LBN_SELCHANGE)
            map->ChoosePlace(static_cast<int>(::SendMessageW(map->matches, LB_GETCURSEL, 0, 0)));
        else if (LOWORD(wParam) == kZoomToBoxId && HIWORD(wParam) == BN_CLICKED)
            map->ZoomToBox();
        else if (LOWORD(wParam) == kWholeWorldId && HIWORD(wParam) == BN_CLICKED)
            map->ShowWholeWorld();
        else if (LOWORD(wParam) == kPicturesId && HIWORD(wParam) == BN_CLICKED) {
            // The box is an automatic one, so its state has already changed when BN_CLICKED
            // arrives.
            control.UserShowedImages(::SendMessageW(map->pictures, BM_GETCHECK, 0, 0) ==
                                     BST_CHECKED);
            ::InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == TTN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            // The tools are registered by window handle, so idFrom tells the list from the map.
            // The buttons' tips have fixed texts and do not ask.
            if (header->idFrom == reinterpret_cast<UINT_PTR>(map->matches)) {
                // Kept in a member because the tooltip reads through the pointer after this
                // handler has returned.
                map->matchTip = WideText(map->MatchDetails(map->matchUnderPointer));
                info->lpszText = const_cast<wchar_t*>(map->matchTip.c_str());
            } else {
                info->lpszText = const_cast<wchar_t*>(map->tip.c_str());
            }
            return 0;
        }
        break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // The check box stands on the legend, which has the window's colour.
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_BTNFACE));
        // A system brush, which nobody here has to delete.
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// Has to succeed before a dialog with a map is made, as the template names this window class. It
// can be called again: a token that is set skips the GDI+ start, and a class already registered
// counts as success.
bool StartTileMaps() {
    GdiplusStartupInput input;
    if (!g_gdiplus && GdiplusStartup(&g_gdiplus, &input, nullptr) != Ok)
        return false;
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    // The second press of a double click then comes as WM_LBUTTONDBLCLK, which MapProcedure leaves
    // to the default, so it starts no drag.
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = &MapProcedure;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.hCursor = ::LoadCursorW(nullptr, IDC_CROSS);
    cls.lpszClassName = kTileMapClass;
    return ::RegisterClassExW(&cls) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The map windows have to be gone by now: a class cannot be unregistered while a window of it
// exists, and GDI+ objects must not outlive the shutdown.
void StopTileMaps() {
    ::UnregisterClassW(kTileMapClass, ::GetModuleHandleW(nullptr));
    if (g_gdiplus)
        GdiplusShutdown(g_gdiplus);
    // Lets a later StartTileMaps start GDI+ again.
    g_gdiplus = 0;
}

// The map behind a window handed in from outside, which may be any window.
MapWindow* CheckedMapOf(HWND window) {
    wchar_t cls[64] = L"";
    // Another class may keep anything in its user data, so the class name is compared before MapOf
    // reads it.
    if (!::IsWindow(window) || !::GetClassNameW(window, cls, 64) ||
        std::wstring_view(cls) != kTileMapClass)
        return nullptr;
    return MapOf(window);
}

// Without a control there is no view to project with, so a map not yet attached gives nullopt, as
// a window of another class does.
std::optional<MapProjection> MapProjectionOf(HWND window) {
    MapWindow* map = CheckedMapOf(window);
    if (!map || !map->control)
        return std::nullopt;
    return map->Projection();
}

HWND MapSearchField(HWND window) {
    MapWindow* map = CheckedMapOf(window);
    return map ? map->search : nullptr;
}

std::string MapMatchDetails(HWND window, int row) {
    MapWindow* map = CheckedMapOf(window);
    return map ? map->MatchDetails(row) : std::string();
}

std::string MapPointerCoordinates(HWND window) {
    MapWindow* map = CheckedMapOf(window);
    const auto point = map && map->control ? map->PointerOnMap() : std::nullopt;
    // A point exists only if `map` was found, so it can be dereferenced here. The pair holds the
    // longitude first, and the latitude is passed first.
    return point ? CoordinatesText(point->second, point->first, map->control->View().span)
                 : std::string();
}

// Gives a new map window its control and its children; until then the window leaves its messages
// to the default procedure. Meant for one call per window, since each call makes another set of
// children.
void AttachTileMap(HWND window, TileMapControl& control) {
    MapWindow* map = MapOf(window);
    if (!map)
        return;
    map->control = &control;
    // Borrowed from the parent dialog; the MapWindow does not delete it.
    map->font = reinterpret_cast<HFONT>(::SendMessageW(::GetParent(window), WM_GETFONT, 0, 0));
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // The children are made without a size, which PlaceChildren gives them at the end. TRUE keeps
    // the cue text visible in an empty field even while it has the focus.
    map->search = ::CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0,
        0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSearchId)), instance, nullptr);
    ::SendMessageW(map->search, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"Find a place"));
    ::SetPropW(map->search, kOwnsEnterKey, reinterpret_cast<HANDLE>(1));
    ::SetWindowSubclass(map->search, &SearchKeys, kSearchKeys, reinterpret_cast<DWORD_PTR>(map));
    // Made hidden; FindPlaces shows it when there is something to list. Without LBS_NOTIFY a click
    // would send no LBN_SELCHANGE.
    map->matches = ::CreateWindowExW(
        0, L"LISTBOX", L"", WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
        0, 0, 0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kMatchesId)), instance,
        nullptr);
    map->pictures = ::CreateWindowExW(
        0, L"BUTTON", L"Hillshade of the tiles on disk",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 0, 0, window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPicturesId)), instance, nullptr);
    ::SendMessageW(map->pictures, BM_SETCHECK, control.ImagesShown() ? BST_CHECKED : BST_UNCHECKED,
                   0);
    // Out of the Tab order: the keys B and Home do the same.
    const auto button = [&](const wchar_t* text, int id) {
        return ::CreateWindowExW(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0,
                                 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 instance, nullptr);
    };
    map->zoomToBox = button(L"Box", kZoomToBoxId);
    map->wholeWorld = button(L"World", kWholeWorldId);
    for (HWND child : {map->search, map->matches, map->pictures, map->zoomToBox, map->wholeWorld})
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(map->font), FALSE);
    map->tooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                     WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0, window,
                                     nullptr, instance, nullptr);
    // MatchesPointer is installed only in here, so it can count on a tooltip; UpdateTip tests for
    // one itself.
    if (map->tooltip) {
        // TTF_SUBCLASS lets the tooltip watch the tool's mouse messages itself, and the callback
        // text makes it ask `hwnd` each time. The maximum width set below is also what makes it
        // break lines.
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window;
        tool.uId = reinterpret_cast<UINT_PTR>(window);
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        ::SendMessageW(map->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        // Over a match, its local spelling, population and place; several lines of them.
        tool.uId = reinterpret_cast<UINT_PTR>(map->matches);
        ::SendMessageW(map->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        ::SendMessageW(map->tooltip, TTM_SETMAXTIPWIDTH, 0, 600);
        ::SetWindowSubclass(map->matches, &MatchesPointer, kMatchesPointer,
                            reinterpret_cast<DWORD_PTR>(map));
        // The buttons say what they do, and their keys.
        for (const auto& [child, tip] :
             {std::pair{map->zoomToBox, L"Zoom to the box (B)"},
              std::pair{map->wholeWorld, L"Show the whole world (Home)"}}) {
            TOOLINFOW named{};
            named.cbSize = sizeof named;
            named.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            named.hwnd = window;
            named.uId = reinterpret_cast<UINT_PTR>(child);
            named.lpszText = const_cast<wchar_t*>(tip);
            ::SendMessageW(map->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&named));
        }
    }
    // Comes last because it measures the children's texts in the font they have just been given.
    map->PlaceChildren();
    ::InvalidateRect(window, nullptr, FALSE);
}

} // namespace platform::win32
