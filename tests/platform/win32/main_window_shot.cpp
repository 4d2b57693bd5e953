// Shows the main window's template through the Win32 back end with a box on its map, then writes
// where, on the screen, the map shows land and the box's west edge, so that a screenshot taken
// from outside (scripts/windows-screenshot.sh) can be checked at those pixels. It runs until its
// window is closed. For builds without the program, which is shot itself where it is built.
//   kestrune_window_shot.exe POINTS_FILE

#include "platform/Dialog.h"
#include "platform/MessageQueue.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Dialog.h"
#include "platform/win32/Win32Map.h"
#include "resources/Templates.h"

#include <cstdio>
#include <string>

using namespace platform;
using namespace platform::win32;

namespace {

class ShotBackend final : public Win32Backend {
public:
    explicit ShotBackend(std::string points) : m_points(std::move(points)) {}
    void DialogShown(Dialog& dialog) override {
        TileMapControl* map = dialog.GetTileMapItem(resources::IDC_TILE_MAP);
        HWND window = WindowOf(dialog),
             mapWindow = ControlWindowOf(dialog, resources::IDC_TILE_MAP);
        if (!map || !window || !mapWindow)
            return;
        map->SetBox(GeoBox{40, -106, -104, 38});
        map->SetCells({});
        map->ZoomToBox();
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const MapProjection projection = *MapProjectionOf(mapWindow);
        // Land a little west of the box (western Colorado), and the box's west edge.
        const auto onScreen = [&](double lon, double lat) {
            const PixelPoint p = projection.ToPixels(lon, lat);
            POINT point{static_cast<LONG>(p.x), static_cast<LONG>(p.y)};
            ::ClientToScreen(mapWindow, &point);
            return point;
        };
        const double lonSpan = projection.area.width / projection.Scale();
        const POINT land = onScreen(-106 - lonSpan / 8, 39.5);
        const POINT edge = onScreen(-106, 39.5);
        RECT frame;
        ::GetWindowRect(window, &frame);
        const std::string temporary = m_points + ".part";
        std::FILE* out = std::fopen(temporary.c_str(), "w");
        if (!out)
            return;
        std::fprintf(out, "land %ld %ld\nbox %ld %ld\nwindow %ld %ld %ld %ld\ndpi %u\n", land.x,
                     land.y, edge.x, edge.y, frame.left, frame.top, frame.right, frame.bottom,
                     DpiOf(window));
        std::fclose(out);
        // The file appears whole, when everything is on the screen.
        std::rename(temporary.c_str(), m_points.c_str());
    }

private:
    std::string m_points;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrune_window_shot POINTS_FILE\n");
        return 2;
    }
    ShotBackend backend(argv[1]);
    SetBackend(&backend);
    {
        Dialog dialog(resources::MainDialogTemplate());
        dialog.DoModal();
    }
    SetBackend(nullptr);
    return 0;
}
