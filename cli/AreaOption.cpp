/*
 * Reads the polygons for --area into a shared, immutable shape, after turning away a mosaic whose
 * extension is .vrt in upper or lower case. An empty mosaic path has no extension and passes.
 * `area` is assigned only on success, so a false return leaves the caller's pointer as it was.
 */
#include "cli/AreaOption.h"

#include "mosaic/AreaFile.h"
#include "mosaic/Mosaic.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace cli {

bool ReadAreaOption(const std::filesystem::path& file, const std::filesystem::path& mosaic,
                    std::shared_ptr<const planning::AreaShape>& area) {
    std::string extension = mosaic.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".vrt") {
        std::fprintf(stderr, "kestrune-fetch: %s\n", mosaic::kAreaNeedsTiffText);
        return false;
    }
    mosaic::AreaFileResult read = mosaic::ReadAreaFile(file);
    if (!read.Ok()) {
        std::fprintf(stderr, "kestrune-fetch: %s\n", read.problem.c_str());
        return false;
    }
    area = std::make_shared<const planning::AreaShape>(std::move(read.shape));
    return true;
}

} // namespace cli
