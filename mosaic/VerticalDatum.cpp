/*
 * Reads a product's default vertical datum from its planning record.
 */
#include "mosaic/Mosaic.h"

#include "planning/Products.h"

namespace mosaic {

const char* DefaultVerticalDatum(DataType product) {
    return planning::ProductOf(product).verticalDatum;
}

} // namespace mosaic
