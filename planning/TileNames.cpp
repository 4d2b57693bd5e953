#include "planning/TileNames.h"

#include "planning/Products.h"

#include <cstdio>
#include <cstdlib>

namespace planning {

std::string TileCode(DataType type, int lat, int lon) {
    const Product& product = ProductOf(type);
    // The NED names come from the north-west corner, at lat + 1 in both hemispheres, so the
    // letter and the number both come from it: the tile from 15 S to 14 S is s14, the one from
    // 1 S to the equator n00.
    const bool northWest = product.corner == CodeCorner::NorthWest;
    const int latitude = northWest ? lat + 1 : lat;
    const char* south = northWest ? "s" : "S";
    const char* north = northWest ? "n" : "N";
    const char* west = northWest ? "w" : "W";
    const char* east = northWest ? "e" : "E";
    // Every pattern's result is far below the buffer's size.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, product.codePattern, latitude < 0 ? south : north,
                  std::abs(latitude), lon < 0 ? west : east, std::abs(lon));
    return buffer;
}

std::string RemoteFileName(DataType type, int lat, int lon) {
    return ExpandForm(ProductOf(type).remoteFileForm, TileCode(type, lat, lon));
}

std::string ResultPath(DataType type, int lat, int lon) {
    const Product& product = ProductOf(type);
    return std::string(product.folder) + "/" +
           ExpandForm(product.resultForm, TileCode(type, lat, lon));
}

std::string TileUrl(DataType type, const std::string& sourcePrefix, int lat, int lon) {
    return sourcePrefix + ExpandForm(ProductOf(type).urlForm, TileCode(type, lat, lon),
                                     RemoteFileName(type, lat, lon));
}

} // namespace planning
