#pragma once
// The map's orientation data, read once from the program's resources: land outlines, country
// and US state borders as paths in degrees (x = longitude, y = latitude), and the place names.
// A resource that is missing leaves that layer empty rather than failing.

#include "platform/PlaceNames.h"

#include <QPainterPath>

namespace platform {

const QPainterPath& LandPath();
const QPainterPath& CountryBorderPath();
const QPainterPath& StateBorderPath();
const PlaceNames& MapPlaceNames();

} // namespace platform
