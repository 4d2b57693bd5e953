#pragma once
// What the post-processing tests share: a sandbox, the worker run as the UI thread sees it, and
// a listing of what is left on disk. No back end is installed: the queue works without one, and
// a worker that is still returning from its post never meets a back end that is being torn
// down.

#include "planning/TileJob.h"
#include "platform/MessageQueue.h"
#include "postprocess/Worker.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace postprocess_testing {

inline constexpr platform::WindowHandle DialogWindow = 4242;

class PostprocessTest : public ::testing::Test {
protected:
    // Every file and folder below the sandbox, relative to it, folders with a trailing "/".
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_sandbox.Root())) {
            std::string name = entry.path().lexically_relative(m_sandbox.Root()).string();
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

    // A job as the transfer loop hands it over: downloaded, worker started.
    static void PrepareJob(TileJob& job, const std::string& fileName, DataType type) {
        job.fileName = fileName;
        job.dataType = type;
        job.downloaded = true;
        job.finished = true;
        job.notifyWindow = DialogWindow;
        job.workerRunning.store(true);
    }

    // Runs the worker on this thread and checks what every run must end with.
    void RunWorker(const std::string& fileName, DataType type) {
        TileJob job;
        PrepareJob(job, fileName, type);
        EXPECT_EQ(ProcessTileThread(&job), 0u);
        EXPECT_TRUE(job.processed.load());
        EXPECT_FALSE(job.workerRunning.load());
        EXPECT_FALSE(std::filesystem::exists(fileName)) << "the download is deleted";
        EXPECT_EQ(TakeWorkerMessages(), 1);
    }

    testing_support::Sandbox m_sandbox;
};

} // namespace postprocess_testing
