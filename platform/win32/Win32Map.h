#pragma once
// The tile map control on Windows: a window class of its own, drawn with GDI+, taking the same
// input as on Linux. Private to the Win32 back end.

#include "platform/MapScene.h"
#include "platform/TileMap.h"
#include "platform/win32/Win32DialogText.h"

#include <optional>
#include <string>

namespace platform::win32 {

// What a program outside asks the map window, by this registered message's name, to learn
// where a point of the globe shows on the screen: the screenshot test drives the program itself
// so, and the map's projection is known only inside it. wParam and lParam are the longitude and
// the latitude in millionths of a degree (signed); the window first paints whatever it has not
// painted yet, then answers MAKELONG(x, y) in its client area's pixels, or -1 for a point it
// does not show.
inline constexpr wchar_t kMapPixelOfMessage[] = L"Kestrune.MapPixelOf";

// Registers the map's window class (kTileMapClass) and starts GDI+; once per process, before
// any dialog with a map is made. Returns false when either failed.
bool StartTileMaps();
void StopTileMaps();

// Connects a map window the dialog manager made to the control it shows.
void AttachTileMap(HWND window, TileMapControl& control);

// How the map window turns degrees into its pixels at present, for tests and screenshots;
// nullopt for a window that is no map.
std::optional<MapProjection> MapProjectionOf(HWND window);
// The map's place-search field.
HWND MapSearchField(HWND window);
// What the tooltip of the search's match in that row of its list says; empty for none.
std::string MapMatchDetails(HWND window, int row);
// What the legend strip says of the point under the pointer; empty off the map.
std::string MapPointerCoordinates(HWND window);

} // namespace platform::win32
