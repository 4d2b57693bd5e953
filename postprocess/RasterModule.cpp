#include "postprocess/RasterModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace postprocess_detail {

namespace {

constexpr const char* kModuleName = "kestrune-raster.so";

// Where the module may lie: beside the installed program (its library folder, found from the
// program's own path), and, for a program run from the build tree, where the build put it.
std::vector<fs::path> Candidates() {
    std::vector<fs::path> candidates;
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return candidates;
    const fs::path folder = program.parent_path();
    candidates.push_back((folder / KESTRUNE_RASTER_RELATIVE_DIR / kModuleName).lexically_normal());
    const fs::path build = KESTRUNE_BUILD_DIR;
    const auto [end, rest] = std::mismatch(build.begin(), build.end(), program.begin());
    (void)rest;
    if (end == build.end())
        candidates.push_back(fs::path(KESTRUNE_RASTER_BUILD_DIR) / kModuleName);
    return candidates;
}

struct Module {
    void* handle = nullptr;
    std::string problem;
};

const Module& Load() {
    static Module module;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        for (const fs::path& candidate : Candidates()) {
            std::error_code ec;
            if (!fs::is_regular_file(candidate, ec))
                continue;
            module.handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module.handle)
                return;
            module.problem = ::dlerror();
        }
        if (module.problem.empty())
            module.problem = std::string("the raster module ") + kModuleName +
                             " is not installed beside the program";
    });
    return module;
}

} // namespace

void* RasterModuleSymbol(const char* name, std::string& problem) {
    const Module& module = Load();
    if (!module.handle) {
        problem = module.problem;
        return nullptr;
    }
    void* symbol = ::dlsym(module.handle, name);
    if (!symbol)
        problem = std::string("the raster module has no ") + name;
    return symbol;
}

} // namespace postprocess_detail
