#pragma once
// What the post-processing tests share: a sandbox, the worker run as the UI thread sees it, and
// a listing of what is left on disk. No back end is installed: the queue works without one, and
// a worker that is still returning from its post never meets a back end that is being torn
// down.

#include "platform/MessageQueue.h"
#include "postprocess/Worker.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace postprocess_testing {

inline constexpr platform::WindowHandle DialogWindow = 4242;

// The plan of the GLO-90 tile whose south-west corner is (lat, lon), lon a single digit east.
inline planning::PlannedTile CopernicusPlan(int lat = 45, int lon = 6) {
    planning::PlannedTile plan;
    plan.dataType = Cop90;
    plan.lat = lat;
    plan.lon = lon;
    plan.fileName = "Copernicus_DSM_COG_30_N" + std::to_string(lat) + "_00_E00" +
                    std::to_string(lon) + "_00_DEM.tif";
    plan.code = plan.fileName;
    plan.resultPath = "COP90/" + plan.fileName;
    return plan;
}

// The plan of the NLCD tile N36W99 asked of a coverage service.
inline planning::PlannedTile CoveragePlan() {
    planning::PlannedTile plan;
    plan.dataType = Nlcd2021;
    plan.fromCoverageService = true;
    plan.lat = 36;
    plan.lon = -99;
    plan.fileName = "NLCD2021_N36W99.tif";
    plan.code = "N36W99";
    plan.resultPath = "NLCD_2021/NLCD2021_N36W99";
    return plan;
}

// The plan of the tile a download belongs to, its result path as planning names it:
// SRTM/<code>.hgt for N45W123.SRTMGL1.hgt.zip, NED_1/<name> for USGS_1_<code>.tif, and so on.
inline planning::PlannedTile PlanFor(const std::string& fileName, DataType type) {
    planning::PlannedTile plan;
    plan.fileName = fileName;
    plan.dataType = type;
    plan.code = fileName.substr(0, fileName.find('.'));
    // A NED name ends in its north-west corner, "n46w123": the tile's south-west is 45, -123.
    const std::size_t corner = plan.code.rfind('_');
    if ((type == Ned1 || type == Ned13) && corner != std::string::npos) {
        int north = 0, west = 0;
        char ns = 0, ew = 0;
        if (std::sscanf(plan.code.c_str() + corner + 1, "%c%d%c%d", &ns, &north, &ew, &west) == 4) {
            plan.lat = (ns == 's' ? -north : north) - 1;
            plan.lon = ew == 'w' ? -west : west;
        }
    }
    const std::string base = fileName.substr(0, fileName.rfind('.'));
    switch (type) {
    case Srtm1:
        plan.resultPath = "SRTM/" + plan.code + ".hgt";
        break;
    case Ned1:
        plan.resultPath = "NED_1/" + base;
        break;
    case Ned13:
        plan.resultPath = "NED_13/" + base;
        break;
    case Nlcd2021:
        plan.resultPath = "NLCD_2021/" + base;
        break;
    case Cop30:
        plan.resultPath = "COP30/" + fileName;
        break;
    case Cop90:
        plan.resultPath = "COP90/" + fileName;
        break;
    }
    return plan;
}

// A job as the transfer loop hands it over: downloaded, worker started.
struct TestJob {
    TestJob(const std::string& fileName, DataType type) : TestJob(PlanFor(fileName, type)) {}
    explicit TestJob(const planning::PlannedTile& tile) : plan(tile), job(plan) {
        job.notifyWindow = DialogWindow;
        job.workerRunning.store(true);
    }
    planning::PlannedTile plan;
    WorkerJob job;
};

class PostprocessTest : public ::testing::Test {
protected:
    // Every file and folder below the sandbox, relative to it, folders with a trailing "/".
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_sandbox.Root())) {
            std::string name = entry.path().lexically_relative(m_sandbox.Root()).generic_string();
            if (entry.is_directory())
                name += '/';
            if (name != "config/")
                names.insert(name);
        }
        return names;
    }

    // The worker's messages waiting in the UI thread's queue, taken out.
    static int TakeWorkerMessages() {
        int count = 0;
        platform::Message msg;
        while (platform::PeekMessage(msg)) {
            EXPECT_EQ(msg.message, WM_WORKER_DONE);
            EXPECT_EQ(msg.window, DialogWindow);
            EXPECT_EQ(msg.wParam, 0u);
            EXPECT_EQ(msg.lParam, 0);
            ++count;
        }
        return count;
    }

    // Runs the worker on this thread, checks what every run must end with and returns its
    // report.
    WorkerReport RunWorker(const std::string& fileName, DataType type,
                           const std::string& contentType = "") {
        return RunWorker(PlanFor(fileName, type), contentType);
    }
    WorkerReport RunWorker(const planning::PlannedTile& plan, const std::string& contentType = "") {
        const std::string fileName = plan.fileName;
        TestJob test(plan);
        test.job.contentType = contentType;
        EXPECT_EQ(ProcessTileThread(&test.job), 0u);
        EXPECT_TRUE(test.job.processed.load());
        EXPECT_FALSE(test.job.workerRunning.load());
        EXPECT_FALSE(std::filesystem::exists(fileName)) << "the download is deleted";
        EXPECT_EQ(TakeWorkerMessages(), 1);
        return test.job.report;
    }

    testing_support::Sandbox m_sandbox;
};

} // namespace postprocess_testing
