#include "postprocess/GdalSetup.h"

#include "platform/SharedModule.h"
#include "platform/Utf8Path.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace postprocess_detail {

namespace {

// GDAL's block cache defaults to a twentieth of the RAM, and every block of a conversion goes
// through it once and is never read again: ten 1/3" tiles at once would fill gigabytes. A small
// cache keeps the peak flat however many tiles a fetch has; the user's GDAL_CACHEMAX wins.
constexpr GIntBig BlockCacheBytes = 64 << 20;

// How many QuietGdal live in the process. GDAL's decoding threads have no handler of their own
// and call the process's: it keeps quiet while any check does.
std::atomic<int> g_quietChecks{0};

void CPL_STDCALL PrintUnlessAChecksQuiet(CPLErr type, CPLErrorNum number, const char* message) {
    if (type == CE_Debug || g_quietChecks.load() == 0)
        CPLDefaultErrorHandler(type, number, message);
}

// PROJ's database installed with the program (share/proj beside its bin/, as the Windows
// installer lays it out) is the one its CRSs come from, unless the user names another.
void UseInstalledProjData() {
    if (CPLGetConfigOption("PROJ_DATA", nullptr) || CPLGetConfigOption("PROJ_LIB", nullptr))
        return;
    const std::filesystem::path program = platform::ProgramPath();
    if (program.empty())
        return;
    const std::filesystem::path data = program.parent_path().parent_path() / "share" / "proj";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(data / "proj.db", ec))
        return;
    const std::string folder = platform::Utf8FromPath(data);
    const char* const paths[] = {folder.c_str(), nullptr};
    OSRSetPROJSearchPaths(paths);
}

} // namespace

// Registering drivers from several threads at once is not safe in GDAL, so every user goes
// through this one flag. The cache size is set before, so that no driver sizes anything from
// the default.
void EnsureGdal() {
    static std::once_flag ready;
    std::call_once(ready, [] {
        if (!CPLGetConfigOption("GDAL_CACHEMAX", nullptr))
            GDALSetCacheMax64(BlockCacheBytes);
        CPLSetErrorHandler(PrintUnlessAChecksQuiet);
        UseInstalledProjData();
        GDALAllRegister();
    });
}

QuietGdal::QuietGdal() {
    EnsureGdal();
    ++g_quietChecks;
    CPLPushErrorHandler(CPLQuietErrorHandler);
}

QuietGdal::~QuietGdal() {
    CPLPopErrorHandler();
    --g_quietChecks;
}

ThreadConfigOption::ThreadConfigOption(const char* name, const char* value) : m_name(name) {
    if (const char* previous = CPLGetThreadLocalConfigOption(name, nullptr))
        m_previous = previous;
    CPLSetThreadLocalConfigOption(name, value);
}

ThreadConfigOption::~ThreadConfigOption() {
    CPLSetThreadLocalConfigOption(m_name, m_previous ? m_previous->c_str() : nullptr);
}

ThreadedDecode::ThreadedDecode() {
    if (CPLGetConfigOption("GDAL_NUM_THREADS", nullptr))
        return;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    m_threads.emplace("GDAL_NUM_THREADS", std::to_string(cores).c_str());
}

ThreadedDecode::~ThreadedDecode() = default;

} // namespace postprocess_detail
