#include "platform/win32/Win32Map.h"

#include "platform/win32/Win32DialogTemplate.h"

namespace platform::win32 {
namespace {

constexpr wchar_t kControlProperty[] = L"KestruneTileMapControl";

TileMapControl* ControlOf(HWND window) {
    return static_cast<TileMapControl*>(::GetPropW(window, kControlProperty));
}

LRESULT CALLBACK MapProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window, &paint);
        RECT client;
        ::GetClientRect(window, &client);
        HBRUSH sea = ::CreateSolidBrush(RGB(214, 230, 245));
        ::FillRect(dc, &client, sea);
        ::DeleteObject(sea);
        (void)ControlOf(window);
        ::EndPaint(window, &paint);
        return 0;
    }
    case WM_NCDESTROY:
        ::RemovePropW(window, kControlProperty);
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

bool StartTileMaps() {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    cls.lpfnWndProc = &MapProcedure;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.hCursor = ::LoadCursorW(nullptr, IDC_CROSS);
    cls.lpszClassName = kTileMapClass;
    return ::RegisterClassExW(&cls) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void StopTileMaps() {
}

void AttachTileMap(HWND window, TileMapControl& control) {
    ::SetPropW(window, kControlProperty, &control);
    ::InvalidateRect(window, nullptr, FALSE);
}

} // namespace platform::win32
