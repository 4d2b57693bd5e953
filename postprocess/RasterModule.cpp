#include "postprocess/RasterModule.h"

#include "postprocess/CopernicusTiff.h"

#include "platform/SharedModule.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace postprocess_detail {

namespace {

const std::string kModuleName = std::string("kestrune-raster") + platform::kSharedModuleExtension;

// Where the module may lie: beside the installed program (its library folder, found from the
// program's own path), for a program run from the build tree where the build put it, and where
// the installation put it, for a program whose own path the system does not say.
std::vector<fs::path> Candidates() {
    std::vector<fs::path> candidates;
    const fs::path program = platform::ProgramPath();
    if (!program.empty()) {
        const fs::path folder = program.parent_path();
        candidates.push_back(
            (folder / KESTRUNE_RASTER_RELATIVE_DIR / kModuleName).lexically_normal());
        const fs::path build = KESTRUNE_BUILD_DIR;
        const auto [end, rest] = std::mismatch(build.begin(), build.end(), program.begin());
        (void)rest;
        if (end == build.end())
            candidates.push_back(fs::path(KESTRUNE_RASTER_BUILD_DIR) / kModuleName);
    }
    candidates.push_back(fs::path(KESTRUNE_RASTER_INSTALL_DIR) / kModuleName);
    return candidates;
}

struct Module {
    platform::SharedModule library;
    std::string problem;
};

const Module& Load() {
    static Module module;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        // GDAL declares the same tags when it first opens a GeoTIFF: ours must come first.
        DeclareGeoTiffTags();
        for (const fs::path& candidate : Candidates()) {
            std::error_code ec;
            if (!fs::is_regular_file(candidate, ec))
                continue;
            if (module.library.Load(candidate, module.problem))
                return;
        }
        if (module.problem.empty())
            module.problem =
                "the raster module " + kModuleName + " is not installed beside the program";
    });
    return module;
}

} // namespace

void* RasterModuleSymbol(const char* name, std::string& problem) {
    const Module& module = Load();
    if (!module.library.Loaded()) {
        problem = module.problem;
        return nullptr;
    }
    void* symbol = module.library.Symbol(name);
    if (!symbol)
        problem = std::string("the raster module has no ") + name;
    return symbol;
}

} // namespace postprocess_detail
