#pragma once
// The tile map control on Windows: a window class of its own, drawn with GDI+, taking the same
// input as on Linux. Private to the Win32 back end.

#include "platform/MapScene.h"
#include "platform/TileMap.h"
#include "platform/win32/Win32DialogText.h"

#include <optional>
#include <string>

namespace platform::win32 {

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
// What the legend strip says of the point under the pointer; empty off the map.
std::string MapPointerCoordinates(HWND window);

} // namespace platform::win32
