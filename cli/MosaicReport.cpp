/*
 * Writes the report's "mosaic" member by joining JSON text by hand, with the strings passed
 * through JsonString for quoting. The result is a bare member without outer braces, so the caller
 * has to place it inside an object.
 */
#include "cli/MosaicReport.h"

#include "cli/Report.h"

#include <cmath>
#include <cstdio>

namespace cli {

namespace {

const char* StatusKey(mosaic::MosaicResult::Status status) {
    switch (status) {
    case mosaic::MosaicResult::Status::Ok:
        return "made";
    case mosaic::MosaicResult::Status::Cancelled:
        return "cancelled";
    case mosaic::MosaicResult::Status::Failed:
        return "failed";
    }
    // Reached only by a value outside the enumeration, which is reported as a failure.
    return "failed";
}

} // namespace

std::string MosaicReportMember(const mosaic::MosaicResult& result, const std::string& file) {
    // 32 characters hold the longest "%.15g" output. -9999 prints as "-9999"; NaN and infinity
    // have no JSON number and become null below.
    char nodata[32];
    std::snprintf(nodata, sizeof nodata, "%.15g", result.nodata);
    std::string json =
        "\"mosaic\": {\"file\": " + JsonString(file) +
        ", \"status\": " + JsonString(StatusKey(result.status)) +
        ", \"reason\": " + JsonString(result.reason) + ", \"crs\": " + JsonString(result.crs) +
        ", \"nodata\": " + (std::isfinite(result.nodata) ? nodata : "null") + ", \"notOnDisk\": [";
    for (std::size_t i = 0; i < result.missingTiles.size(); ++i)
        json += (i ? ", " : "") + JsonString(result.missingTiles[i].string());
    json += "], \"badTiles\": [";
    // Objects are separated by a comma before all but the first, so an empty list gives "[]".
    for (std::size_t i = 0; i < result.badTiles.size(); ++i)
        json += (i ? ", " : "") + std::string("{\"path\": ") +
                JsonString(result.badTiles[i].path.string()) +
                ", \"reason\": " + JsonString(result.badTiles[i].reason) + "}";
    json += "], \"notes\": [";
    for (std::size_t i = 0; i < result.notes.size(); ++i)
        json += (i ? ", " : "") + JsonString(result.notes[i]);
    return json + "]}";
}

} // namespace cli
