#pragma once
// A layer template as the window system's own in-memory dialog template (DLGTEMPLATEEX), so that
// Windows itself lays the dialog out in dialog units of its font, as it would a compiled
// resource. Private to the Win32 back end.

#include "platform/DialogTemplate.h"

#include <cstdint>
#include <vector>

namespace platform::win32 {

// The class of the map control, registered by the back end before any dialog is made.
inline constexpr wchar_t kTileMapClass[] = L"KestruneTileMap";

// Each control's window id: its template id, or for the controls the logic never addresses
// (-1) an id of their own above every template id, so a notification names one control only.
int NativeControlId(const ControlTemplate& control, std::size_t index);

// The bytes of the template, DWORD-aligned as CreateDialogIndirectParam wants them. The
// dialog is made hidden; the back end shows it.
std::vector<std::uint32_t> BuildDialogTemplate(const DialogTemplate& tmpl, bool child);

} // namespace platform::win32
