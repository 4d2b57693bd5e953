#include "mosaic/Mosaic.h"

namespace mosaic {

const char* DefaultVerticalDatum(DataType product) {
    switch (product) {
    case Srtm1:
        return "EGM96";
    case Ned1:
    case Ned13:
        return "NAVD88";
    case Cop30:
    case Cop90:
        return "EGM2008";
    case Nlcd2021:
        return "";
    }
    return "";
}

} // namespace mosaic
