// Whether the raster settings can be used, known before anything is fetched.

#include "mosaic/GdalSupport.h"
#include "mosaic/Mosaic.h"
#include "mosaic/OutputSteps.h"
#include "mosaic/ProductFrame.h"

namespace mosaic {

// Returns the first problem as a sentence for the user, or "" when the settings can be used.
// Default settings pass before GDAL is touched at all.
std::string CheckRasterSettings(const RasterSettings& settings, DataType product,
                                const std::filesystem::path& output) {
    if (!settings.Any())
        return {};
    if (IsVrtOutput(output))
        return kSettingsNeedTiffText;
    const mosaic_detail::ProductFrame frame = mosaic_detail::FrameOf(product);
    if (settings.fillVoidsDistance > 0 && frame.categorical)
        return "Land-cover classes cannot be interpolated: only heights have their voids filled.";
    mosaic_detail::RegisterDrivers();
    const mosaic_detail::GdalMessages quiet;
    // The target is discarded: only the reason TargetOf may set matters here.
    std::string reason;
    (void)mosaic_detail::TargetOf(settings, frame, reason);
    // The geoid is looked at only if the target raised no problem, so the earlier reason is never
    // overwritten.
    if (reason.empty() && settings.heights == Heights::Ellipsoidal)
        reason = mosaic_detail::GeoidProblem(frame);
    return reason;
}

} // namespace mosaic
