// The map on Windows: drawn with GDI+ from the shared scene (the land, the cells in their
// states' colours, the box) and driven by the same input as on Linux, sent as the system sends
// a user's mouse and keys.

#include "platform/Dialog.h"
#include "platform/MessageQueue.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Dialog.h"
#include "platform/win32/Win32Map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

using namespace platform;
using namespace platform::win32;

namespace {

constexpr int kMap = 1030;
// The map's land and its box, as the scene colours them.
constexpr Rgb kLand{245, 240, 220};
constexpr Rgb kBoxLine{0, 0, 0};

// Each channel is compared by itself: with the default tolerance a red of 245 matches 233 but not
// 232.
bool Near(Rgb a, Rgb b, int tolerance = 12) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}
// Cells are drawn over the land and the sea, a little see-through.
bool NearCell(Rgb drawn, Rgb cell) {
    // The wider tolerance allows for what shows through from below the cell.
    return Near(drawn, cell, 45);
}

// Runs the map in a real window of the Win32 back end. Tests send it window messages, then look at
// the control's view, at the box its handler received or at a picture of its client area.
class Win32TileMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMessageQueue();
        SetBackend(&backend);
        tmpl.title = "Map";
        tmpl.width = 400;
        tmpl.height = 260;
        tmpl.fontName = "MS Shell Dlg";
        tmpl.controls = {{kMap, ControlKind::TileMap, "", {0, 0, 400, 260}, false, true}};
        dialog = std::make_unique<Dialog>(tmpl);
        dialog->Create();
        dialog->ShowWindow();
        map = dialog->GetTileMapItem(kMap);
        window = ControlWindowOf(*dialog, kMap);
        // Keeps the latest box only; a test that draws more than once resets drawn in between.
        map->OnBoxDrawn([this](const GeoBox& box) { drawn = box; });
    }
    void TearDown() override {
        // The dialog is destroyed while its back end is still installed; only then is the back end
        // taken away.
        dialog.reset();
        ResetMessageQueue();
        SetBackend(nullptr);
    }
    // Handles what is already queued and returns once nothing is left, without waiting for more.
    void Serve() {
        Message msg;
        while (PeekMessage(msg))
            DispatchMessage(msg);
    }
    // The map as it paints itself now, read back pixel by pixel.
    struct Picture {
        int width = 0, height = 0;
        // Row by row from the top, with no padding between rows, which is what the index in At
        // relies on.
        std::vector<std::uint32_t> pixels;
        // There is no range check: the point has to lie inside the picture.
        Rgb At(int x, int y) const {
            // Blue is in the low byte, then green, then red: 0x00F5F0DC gives 245, 240, 220.
            const std::uint32_t p = pixels[static_cast<std::size_t>(y * width + x)];
            return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                    static_cast<std::uint8_t>(p)};
        }
        // The colour most of a small square round a point shows: a name or a line may cross
        // the point itself.
        Rgb Around(int x, int y) const {
            // Counts the 49 pixels of a 7 by 7 square, so the point must be at least 3 pixels from
            // the picture's edges.
            std::map<std::uint32_t, int> counts;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const Rgb c = At(x + dx, y + dy);
                    ++counts[(c.red << 16) | (c.green << 8) | c.blue];
                }
            std::uint32_t best = 0;
            int most = 0;
            // On a tie the lower colour value wins, as the map is walked in ascending order and
            // only a larger count replaces the best.
            for (const auto& [colour, count] : counts)
                if (count > most)
                    best = colour, most = count;
            return {static_cast<std::uint8_t>(best >> 16), static_cast<std::uint8_t>(best >> 8),
                    static_cast<std::uint8_t>(best)};
        }
    };
    // Asks the window to draw itself into a bitmap in memory, so the result does not depend on
    // what covers the window on the screen. Waiting messages are served first, so that changes
    // still in the queue are in the picture.
    Picture Paint() {
        Serve();
        RECT client;
        ::GetClientRect(window, &client);
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
        Picture picture{client.right, client.bottom, {}};
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = picture.width;
        // A negative height makes the bitmap top-down, so row 0 is the top row as in client
        // coordinates.
        info.bmiHeader.biHeight = -picture.height;
        info.bmiHeader.biPlanes = 1;
        // At 32 bits a pixel each row already ends on a four-byte boundary and needs no padding.
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC screen = ::GetDC(nullptr);
        HDC dc = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The old bitmap is put back before the new one is deleted, since a bitmap must not be
        // deleted while it is selected into a DC.
        HGDIOBJ old = ::SelectObject(dc, bitmap);
        ::SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        ::GdiFlush();
        // The bits belong to the bitmap. They are read only after GdiFlush, as GDI may hold
        // drawing back in a batch, and copied before DeleteObject frees them.
        const auto* data = static_cast<const std::uint32_t*>(bits);
        picture.pixels.assign(data, data + picture.width * picture.height);
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
        ::ReleaseDC(nullptr, screen);
        return picture;
    }
    // Gives the client pixel of a place in the present view, cut to whole pixels, so a point has
    // to be worked out anew once the view has moved.
    POINT At(double lon, double lat) const {
        const PixelPoint p = MapProjectionOf(window)->ToPixels(lon, lat);
        return POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)};
    }
    // Mouse button and move messages carry client coordinates, x in the low word and y in the high
    // word.
    static LPARAM Where(POINT p) { return MAKELPARAM(p.x, p.y); }

    Win32Backend backend;
    DialogTemplate tmpl;
    std::unique_ptr<Dialog> dialog;
    TileMapControl* map = nullptr;
    HWND window = nullptr;
    std::optional<GeoBox> drawn;
};

TEST_F(Win32TileMapTest, TheLandTheCellsAndTheBoxAreDrawnWhereTheyLie) {
    map->SetBox(GeoBox{40, -106, -104, 38});
    const auto cell = [](int lat, int lon, const char* code, CellState state) {
        MapCell made;
        made.lat = lat, made.lon = lon, made.code = code, made.state = state;
        return made;
    };
    // The four cells fill the two by two degree box, each in a different state, so a cell drawn in
    // another's place shows the wrong colour.
    map->SetCells({cell(38, -106, "N38W106", CellState::Planned),
                   cell(38, -105, "N38W105", CellState::Failed),
                   cell(39, -106, "N39W106", CellState::OnDisk),
                   cell(39, -105, "N39W105", CellState::Done)});
    map->SetView(MapView{-105, 39, 12});
    const Picture picture = Paint();
    for (const MapCell& cell : map->Cells()) {
        // Half a degree from the south-west corner is the cell's middle: N38W106 is looked at near
        // 38.5, -105.5.
        const POINT centre = At(cell.lon + 0.5, cell.lat + 0.5);
        EXPECT_TRUE(NearCell(picture.Around(centre.x, centre.y), CellColour(cell.state)))
            << cell.code;
    }
    // Kansas is land; the box's west edge is its line.
    const POINT kansas = At(-99.5, 38.5);
    EXPECT_TRUE(Near(picture.Around(kansas.x, kansas.y), kLand));
    const POINT edge = At(-106, 39.5);
    bool line = false;
    // The line is thin and At cuts to whole pixels, so two pixels to either side are tried as
    // well.
    for (int dx = -2; dx <= 2; ++dx)
        line = line || Near(picture.At(edge.x + dx, edge.y), kBoxLine);
    EXPECT_TRUE(line) << "no box line at the west edge";
}

TEST_F(Win32TileMapTest, ALeftDragDrawsABoxSnappedToWholeDegrees) {
    map->SetView(MapView{-105, 39, 20});
    Serve();
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, Where(At(-106.4, 40.3)));
    ::SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, Where(At(-103.6, 37.7)));
    ::SendMessageW(window, WM_LBUTTONUP, 0, Where(At(-103.6, 37.7)));
    ASSERT_TRUE(drawn);
    // The corners 40.3, -106.4 and 37.7, -103.6 widen to 41, -107 and 37, -103. Each is at least
    // 0.3 degrees from a whole degree, which leaves room for the pixel rounding.
    EXPECT_EQ(*drawn, (GeoBox{41, -107, -103, 37}));
    // A right button draws nothing.
    drawn.reset();
    ::SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, Where(At(-106, 40)));
    ::SendMessageW(window, WM_MOUSEMOVE, MK_RBUTTON, Where(At(-100, 35)));
    ::SendMessageW(window, WM_RBUTTONUP, 0, Where(At(-100, 35)));
    EXPECT_FALSE(drawn);
}

TEST_F(Win32TileMapTest, TheWheelKeysAndMiddleDragMoveTheView) {
    map->SetView(MapView{0, 0, 90});
    Serve();
    // Unlike the other mouse messages, the wheel's carries screen coordinates, so the point is
    // converted before it is sent.
    POINT centre = At(0, 0);
    ::ClientToScreen(window, &centre);
    ::SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA),
                   MAKELPARAM(centre.x, centre.y));
    // One notch forward divides the span by 1.25, from 90 to 72; the minus key then multiplies it
    // by 1.5, to 108.
    EXPECT_NEAR(map->View().span, 90 / 1.25, 1e-6);
    ::SendMessageW(window, WM_CHAR, L'-', 0);
    EXPECT_NEAR(map->View().span, 90 / 1.25 * 1.5, 1e-6);
    const double lon = map->View().centerLon;
    ::SendMessageW(window, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_GT(map->View().centerLon, lon);
    const MapView before = map->View();
    // Dragging the land 10 degrees west moves the view's centre 10 degrees east. The tolerance of
    // half a degree covers the cut to whole pixels.
    const POINT from = At(0, 0), to = At(-10, 0);
    ::SendMessageW(window, WM_MBUTTONDOWN, MK_MBUTTON, Where(from));
    ::SendMessageW(window, WM_MOUSEMOVE, MK_MBUTTON, Where(to));
    ::SendMessageW(window, WM_MBUTTONUP, 0, Where(to));
    EXPECT_NEAR(map->View().centerLon, before.centerLon + 10, 0.5);
    EXPECT_FALSE(drawn) << "a pan draws no box";
}

TEST_F(Win32TileMapTest, TheBoxAndWorldButtonsAndTheirKeysZoom) {
    map->SetBox(GeoBox{40, -106, -104, 38});
    map->ZoomToBox();
    const MapView boxView = map->View();
    // Differs from both expected views, so an action that does nothing fails its case.
    const MapView elsewhere{30, -10, 40};
    struct Case {
        const char* what;
        std::function<void()> act;
        MapView expected;
    };
    const auto click = [this](const wchar_t* text) {
        HWND button = ::FindWindowExW(window, nullptr, L"BUTTON", text);
        // ASSERT_TRUE returns from this lambda only; the test goes on, and the view check fails
        // too.
        ASSERT_TRUE(button) << "no button " << Utf8Text(text);
        ::SendMessageW(button, BM_CLICK, 0, 0);
    };
    const Case cases[] = {
        {"the Box button", [&] { click(L"Box"); }, boxView},
        {"the World button", [&] { click(L"World"); }, MapView{}},
        {"B", [this] { ::SendMessageW(window, WM_KEYDOWN, 'B', 0); }, boxView},
        {"Home", [this] { ::SendMessageW(window, WM_KEYDOWN, VK_HOME, 0); }, MapView{}},
    };
    for (const Case& c : cases) {
        map->SetView(elsewhere);
        c.act();
        Serve();
        EXPECT_EQ(map->View(), c.expected) << c.what;
    }
}

TEST_F(Win32TileMapTest, ThePointersCoordinatesStandBesideTheCheckBoxUntilItLeaves) {
    map->SetView(MapView{-105, 39, 20});
    Serve();
    HWND pictures = ::FindWindowExW(window, nullptr, L"BUTTON", L"Hillshade of the tiles on disk");
    ASSERT_TRUE(pictures);
    RECT row;
    ::GetWindowRect(pictures, &row);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&row), 2);
    // Dark pixels (text) in the strip to the right of the check box.
    const auto textBesideTheBox = [&] {
        // Every call paints afresh, so the count follows the map's state at that moment. The check
        // box's rectangle was converted to client coordinates to match the picture's.
        const Picture picture = Paint();
        int dark = 0;
        for (int y = row.top; y < row.bottom; ++y)
            for (int x = row.right + 1; x < picture.width; ++x)
                dark += Near(picture.At(x, y), Rgb{0, 0, 0}, 90);
        return dark;
    };
    EXPECT_EQ(textBesideTheBox(), 0) << "no coordinates before the pointer comes";

    const POINT over = At(-105.25, 39.5);
    ::SendMessageW(window, WM_MOUSEMOVE, 0, Where(over));
    // The expected text comes from the whole pixel that was sent, not from -105.25, 39.5, because
    // At cut the fraction off.
    const auto [lon, lat] =
        MapProjectionOf(window)->ToGeo({static_cast<double>(over.x), static_cast<double>(over.y)});
    EXPECT_EQ(MapPointerCoordinates(window), CoordinatesText(lat, lon, 20));
    // Asks for more than a few dark pixels, so that a stray one does not pass for text.
    EXPECT_GT(textBesideTheBox(), 20)
        << "the coordinates are drawn where the check box leaves room";

    ::SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(MapPointerCoordinates(window), "");
    EXPECT_EQ(textBesideTheBox(), 0);
}

TEST_F(Win32TileMapTest, ThePlaceSearchProposesTheBoxAroundTheChosenPlace) {
    HWND search = MapSearchField(window);
    ASSERT_TRUE(search);
    HWND matches = ::FindWindowExW(window, nullptr, L"LISTBOX", nullptr);
    ASSERT_TRUE(matches);
    // A misspelling is offered the nearest name, which Enter takes as it takes a match.
    for (const wchar_t* typed : {L"Denver", L"Denvr"}) {
        // Without this the second word could pass on the box the first one left.
        drawn.reset();
        ::SetFocus(search);
        ::SetWindowTextW(search, typed);
        // No messages are served between typing and reading, so the list has to be filled by the
        // time SetWindowTextW returns.
        wchar_t first[256] = L"";
        ::SendMessageW(matches, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
        EXPECT_NE(std::wstring(first).find(L"Denver"), std::wstring::npos) << Utf8Text(first);
        EXPECT_NE(MapMatchDetails(window, 0).find("people, 39.74"), std::string::npos)
            << "the entry's tooltip: " << MapMatchDetails(window, 0);
        ::SendMessageW(search, WM_KEYDOWN, VK_RETURN, 0);
        ASSERT_TRUE(drawn) << "Enter takes the first entry for " << Utf8Text(typed);
        // Checks that the box contains the city, near 39.74, -104.98, and leaves its exact size
        // open.
        EXPECT_LE(drawn->west, -104.99);
        EXPECT_GE(drawn->east, -104.98);
        EXPECT_LE(drawn->south, 39.74);
        EXPECT_GE(drawn->north, 39.74);
    }
}

} // namespace
