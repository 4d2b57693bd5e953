// Drives the program's own window (kestrune.exe, started beside it) from outside, as a user
// would: once the main window is up it types a box into the four fields, clicks the map's Box
// button, waits until the window says what the box comes to, then writes where, on the screen,
// the map shows land and the box's west edge, so that a screenshot taken from outside
// (scripts/windows-screenshot.sh) can be checked at those pixels.
//   kestrune_window_driver.exe POINTS_FILE

#include "platform/win32/Win32Map.h"
#include "resources/Resources.h"

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <thread>

using namespace resources;

namespace {

constexpr auto kPatience = std::chrono::seconds(120);

// A message sent into the other program, answered within a minute or not at all.
std::optional<LRESULT> Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 60000, &answer))
        return std::nullopt;
    return static_cast<LRESULT>(answer);
}

// Whether a control's text starts with `start`.
bool TextStarts(HWND control, const wchar_t* start) {
    wchar_t text[512] = L"";
    Ask(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    return std::wcsncmp(text, start, std::wcslen(start)) == 0;
}

// Waits for something the other program does; false when it never came.
template <typename Done> bool WaitFor(Done done) {
    const auto limit = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

int Fail(const char* what) {
    std::fprintf(stderr, "kestrune_window_driver: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrune_window_driver POINTS_FILE\n");
        return 2;
    }
    HWND window = nullptr;
    if (!WaitFor([&] {
            window = ::FindWindowW(L"#32770", L"Kestrune");
            return window && ::IsWindowVisible(window);
        }))
        return Fail("the main window never came");
    HWND map = ::GetDlgItem(window, IDC_TILE_MAP);
    HWND summary = ::GetDlgItem(window, IDC_PLAN_SUMMARY);
    HWND zoomToBox = map ? ::FindWindowExW(map, nullptr, L"BUTTON", L"Box") : nullptr;
    if (!map || !summary || !zoomToBox)
        return Fail("the window has no map, no plan line or no Box button");

    // Typed as a user types them, one key at a time.
    for (const auto& [id, text] : {std::pair{IDC_NORTH, "40"}, std::pair{IDC_SOUTH, "38"},
                                   std::pair{IDC_WEST, "-106"}, std::pair{IDC_EAST, "-104"}}) {
        HWND field = ::GetDlgItem(window, id);
        for (const char* c = text; *c; ++c)
            if (!field || !Ask(field, WM_CHAR, static_cast<WPARAM>(*c), 1))
                return Fail("a field took no keys");
    }
    if (!WaitFor([&] { return TextStarts(summary, L"4 tiles"); }))
        return Fail("the window never said what the box comes to");
    if (!Ask(zoomToBox, BM_CLICK, 0, 0))
        return Fail("the Box button took no click");

    // Land a little west of the box (western Colorado), and the box's west edge.
    const UINT pixelOf = ::RegisterWindowMessageW(platform::win32::kMapPixelOfMessage);
    const auto onScreen = [&](double lon, double lat) -> std::optional<POINT> {
        const auto answer = Ask(map, pixelOf, static_cast<WPARAM>(static_cast<INT_PTR>(lon * 1e6)),
                                static_cast<LPARAM>(lat * 1e6));
        if (!answer || *answer == -1)
            return std::nullopt;
        POINT point{static_cast<short>(LOWORD(*answer)), static_cast<short>(HIWORD(*answer))};
        ::ClientToScreen(map, &point);
        return point;
    };
    const std::optional<POINT> land = onScreen(-106.8, 39.5), edge = onScreen(-106, 39.5);
    if (!land || !edge)
        return Fail("the map does not show the box's surroundings");
    RECT frame;
    ::GetWindowRect(window, &frame);

    const std::string points = argv[1];
    const std::string temporary = points + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return Fail("the points file could not be written");
    std::fprintf(out, "land %ld %ld\nbox %ld %ld\nwindow %ld %ld %ld %ld\n", land->x, land->y,
                 edge->x, edge->y, frame.left, frame.top, frame.right, frame.bottom);
    std::fclose(out);
    // The window has gone back to its loop, where what it drew reaches the screen, before the
    // file appears whole.
    Ask(window, WM_NULL, 0, 0);
    return std::rename(temporary.c_str(), points.c_str()) == 0 ? 0 : Fail("no points file");
}
