/*
 * Turns the product table's limit in megabytes into a byte count and into the text of a refusal,
 * so that both rest on one figure.
 */
#include "download/SizeLimit.h"

#include "planning/Products.h"

namespace download {

std::int64_t TileSizeLimit(DataType type) {
    return planning::ProductOf(type).sizeLimitMegabytes * 1'000'000;
}

std::string OverSizeLimitReason(DataType type) {
    const planning::Product& product = planning::ProductOf(type);
    return "larger than any " + std::string(product.limitName) + " tile (" +
           std::to_string(product.sizeLimitMegabytes) + " MB)";
}

} // namespace download
