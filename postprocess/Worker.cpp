#include "postprocess/Worker.h"

#include "postprocess/ArchiveReader.h"
#include "postprocess/GridFloat.h"
#include "postprocess/TemporaryPaths.h"

#include "platform/MessageQueue.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path AsPath(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return fs::path(text);
}

struct UnpackResult {
    int extracted = 0;
    bool failed = false;
};

// Extracts every item below `folder` (the worker's folder text). An item whose destination
// would not lie below the folder is skipped; any other item that cannot be extracted counts
// as a failure, and the loop goes on.
UnpackResult Unpack(ArchiveReader* reader, const std::string& folder) {
    UnpackResult result;
    ArchiveItem item;
    if (GetArchiveItem(reader, -1, item) != ArchiveStatus::Success)
        return {0, true};
    const std::int32_t count = item.index;
    for (std::int32_t index = 0; index < count; ++index) {
        if (GetArchiveItem(reader, index, item) != ArchiveStatus::Success) {
            result.failed = true;
            continue;
        }
        const std::string destination = folder + "\\" + item.name;
        if (!postprocess_detail::LiesBelow(AsPath(folder), AsPath(destination)))
            continue;
        if (ExtractArchiveItem(reader, index, destination) == ArchiveStatus::Success)
            ++result.extracted;
        else
            result.failed = true;
    }
    return result;
}

void UnpackSrtm(const std::string& fileName) {
    ArchiveReaderPtr reader(OpenArchive(fileName));
    if (reader)
        Unpack(reader.get(), "SRTM\\");
}

// The NLCD tile folder is what a later fetch takes as the finished tile, so it is built under
// a temporary name and appears only when every item is in it.
void UnpackNlcd(const std::string& fileName) {
    ArchiveReaderPtr reader(OpenArchive(fileName));
    if (!reader)
        return;
    std::string tileName = fileName;
    if (tileName.size() >= 4 && tileName.compare(tileName.size() - 4, 4, ".ZIP") == 0)
        tileName.resize(tileName.size() - 4);
    postprocess_detail::BuildingDirectory building;
    if (!building.Create(fs::path("NLCD_2021") / tileName))
        return;
    const UnpackResult result = Unpack(reader.get(), building.Path().string());
    if (!result.failed && result.extracted > 0)
        building.Publish();
}

void Process(const std::string& fileName, DataType dataType) {
    switch (dataType) {
    case Srtm1:
        UnpackSrtm(fileName);
        break;
    case Nlcd2021:
        UnpackNlcd(fileName);
        break;
    case Ned1:
    case Ned13:
        ConvertToGridFloat(fileName, dataType);
        break;
    }
}

} // namespace

unsigned ProcessTileThread(void* param) {
    TileJob* job = static_cast<TileJob*>(param);
    // Nothing may stop the worker before the deletion, the two flags and the post: the fetch
    // waits for every worker's message.
    try {
        Process(job->fileName, job->dataType);
    } catch (...) {
    }
    ::unlink(job->fileName.c_str());
    const platform::WindowHandle window = job->notifyWindow;
    job->processed.store(true, std::memory_order_release);
    job->workerRunning.store(false, std::memory_order_release);
    platform::PostMessage(window, WM_WORKER_DONE, 0, 0);
    return 0;
}

bool StartProcessTileThread(TileJob* job) {
    try {
        std::thread(ProcessTileThread, job).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
