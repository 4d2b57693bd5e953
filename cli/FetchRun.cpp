#include "cli/FetchRun.h"

#include "cli/ProgressLine.h"
#include "download/StatusTexts.h"
#include "planning/TilePlan.h"
#include "platform/MessageQueue.h"
#include "resources/Resources.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace resources;

namespace cli {

namespace {

// Ctrl-C presses Cancel: SIGINT is taken by a thread of its own, which posts the quit request
// the fetch's pump takes as Cancel. Made before any other thread, so all of them inherit the
// blocked signal and none is interrupted by it.
class CancelOnInterrupt {
public:
    CancelOnInterrupt() {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &m_signals, &m_previousMask);
        m_thread = std::thread([this] { Watch(); });
    }
    ~CancelOnInterrupt() {
        m_stop = true;
        m_thread.join();
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
    }
    CancelOnInterrupt(const CancelOnInterrupt&) = delete;
    CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;

private:
    void Watch() {
        const timespec poll{0, 200'000'000};
        while (!m_stop) {
            if (sigtimedwait(&m_signals, nullptr, &poll) == SIGINT)
                platform::PostQuitMessage(0);
        }
    }

    sigset_t m_signals{};
    sigset_t m_previousMask{};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

bool RejectedByTheDialog(const platform::HeadlessBackend& backend) {
    for (const auto& box : backend.Boxes())
        if (box.title == "Kestrune Error")
            return true;
    return false;
}

ProgressFigures FiguresOf(const CKestruneDlg& dlg) {
    return ProgressFigures{dlg.m_mapsDownloaded, dlg.m_mapsProcessed, dlg.m_mapsToFetch,
                           dlg.m_mbDownloaded, dlg.m_mbTotal};
}

// Prints the status lines as they change. On a terminal the megabytes go into the live line;
// elsewhere each tick of the counter is a line behind its label.
void PrintStatusLines(platform::HeadlessBackend& backend, const CKestruneDlg& dlg,
                      ProgressLine* live) {
    backend.OnStaticTextChanged([&dlg, live](int id, const std::string& text) {
        if (text.empty())
            return;
        const bool statusLine =
            id == IDC_PHASE || id == IDC_DOWNLOAD_STATUS || id == IDC_PROCESS_STATUS;
        if (live && dlg.FetchRunning()) {
            if (statusLine)
                live->PrintAbove(text, FiguresOf(dlg));
            else if (id == IDC_MEGABYTES)
                live->Update(FiguresOf(dlg));
            return;
        }
        if (live)
            live->Clear();
        if (id == IDC_MEGABYTES)
            std::printf("%s%s\n", dlg.GetDlgItemText(IDC_PHASE).c_str(), text.c_str());
        else if (statusLine)
            std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    });
}

} // namespace

int RunFetch(CKestruneDlg& dlg, platform::HeadlessBackend& backend, bool quiet) {
    std::vector<planning::PlannedTile> planned;
    dlg.m_onTilePlanned = [&planned](const planning::PlannedTile& tile, bool) {
        planned.push_back(tile);
    };
    std::optional<ProgressLine> live;
    if (!quiet && ::isatty(STDOUT_FILENO))
        live.emplace(stdout);
    if (!quiet)
        PrintStatusLines(backend, dlg, live ? &*live : nullptr);

    {
        CancelOnInterrupt interrupt;
        dlg.OnFetch();
    }
    backend.OnStaticTextChanged(nullptr);
    if (live)
        live->Clear();
    if (RejectedByTheDialog(backend))
        return ExitUsage;

    const std::string finalText = dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS);
    if (quiet) {
        std::printf("%s\n%s\n", finalText.c_str(), dlg.GetDlgItemText(IDC_PROCESS_STATUS).c_str());
        std::fflush(stdout);
    }
    if (finalText == CanceledText(dlg.m_mapsDownloaded))
        return ExitInterrupted;
    for (const planning::PlannedTile& tile : planned)
        if (!planning::TileExists(tile))
            return ExitSomeTileMissing;
    return 0;
}

} // namespace cli
