#pragma once
// The tile map control on Windows: a window class of its own, drawn with GDI+, taking the same
// input as on Linux. Private to the Win32 back end.

#include "platform/TileMap.h"
#include "platform/win32/Win32DialogText.h"

namespace platform::win32 {

// Registers the map's window class (kTileMapClass) and starts GDI+; once per process, before
// any dialog with a map is made. Returns false when either failed.
bool StartTileMaps();
void StopTileMaps();

// Connects a map window the dialog manager made to the control it shows.
void AttachTileMap(HWND window, TileMapControl& control);

} // namespace platform::win32
