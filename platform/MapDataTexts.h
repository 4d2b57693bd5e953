#pragma once
// The map's orientation data as it is kept in resources/land and resources/map, compiled into
// the program (see EmbedText.cmake); platform/MapGeography.h reads it.

#include <string_view>

namespace platform {

std::string_view LandOutlineText();   // land-50m.txt: one ring per row
std::string_view CountryBorderText(); // borders-50m.txt: one line per row
std::string_view StateBorderText();   // us-states-10m.txt: one line per row
std::string_view PlaceText();         // places.txt
std::string_view RegionText();        // regions.txt

} // namespace platform
