#include "cli/Run.h"

#include "app/KestruneDlg.h"
#include "app/ProductButtons.h"
#include "cli/FetchRun.h"
#include "cli/PlanListing.h"
#include "mosaic/Mosaic.h"
#include "platform/MessageQueue.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

using namespace resources;

namespace cli {

namespace {

namespace fs = std::filesystem;

// Serves what the dialog posted to itself (the edits' and buttons' notifications).
void ServePostedMessages() {
    platform::Message message;
    while (platform::PeekMessage(message))
        platform::DispatchMessage(message);
}

} // namespace

int Run(const Options& options) {
    // The start directory, before the dialog makes the stored output directory current; the
    // command line never uses that one.
    std::error_code ec;
    const fs::path startDirectory = fs::current_path(ec);
    if (ec) {
        std::fprintf(stderr, "kestrune-fetch: cannot read the current directory: %s\n",
                     ec.message().c_str());
        return 1;
    }

    platform::HeadlessBackend backend;
    platform::SetBackend(&backend);
    struct BackendReset {
        ~BackendReset() { platform::SetBackend(nullptr); }
    } backendReset;

    CKestruneDlg dlg;
    dlg.m_askBeforeLargeFetch = false;
    dlg.Create();

    const fs::path output = startDirectory / options.output; // an absolute DIR stays as it is
    fs::create_directories(output, ec);
    if (!ec)
        fs::current_path(output, ec);
    if (ec) {
        std::fprintf(stderr, "kestrune-fetch: cannot use '%s' as the output directory: %s\n",
                     output.c_str(), ec.message().c_str());
        return 1;
    }

    switch (options.proxy) {
    case Options::Proxy::Stored:
        break;
    case Options::Proxy::Use:
        dlg.m_useProxy = true;
        dlg.m_proxyIp = options.proxyHost;
        dlg.m_proxyPort = options.proxyPort;
        break;
    case Options::Proxy::Off:
        dlg.m_useProxy = false;
        break;
    }
    dlg.m_sourceOverride = options.source;
    if (!options.caFile.empty()) {
        // Absolute, since the run works in the output directory.
        const fs::path caFile = startDirectory / options.caFile;
        if (std::FILE* file = std::fopen(caFile.c_str(), "r")) {
            std::fclose(file);
        } else {
            std::fprintf(stderr, "kestrune-fetch: cannot read the CA file '%s': %s\n",
                         caFile.c_str(), std::strerror(errno));
            return 2;
        }
        dlg.m_caFile = caFile.string();
    }

    dlg.GetDlgItem(IDC_SOUTH)->SetWindowText(options.south);
    dlg.GetDlgItem(IDC_NORTH)->SetWindowText(options.north);
    dlg.GetDlgItem(IDC_WEST)->SetWindowText(options.west);
    dlg.GetDlgItem(IDC_EAST)->SetWindowText(options.east);
    dlg.GetDlgItem(ButtonOf(options.type).radioId)->UserClicked();
    dlg.m_moreTypes = options.moreTypes;
    ServePostedMessages();

    if (options.list) {
        std::int64_t bytesToFetch = 0;
        dlg.m_onTilePlanned = [&bytesToFetch](const planning::PlannedTile& tile, bool present) {
            PrintPlannedTile(stdout, tile, present);
            if (!present)
                bytesToFetch += tile.estimate;
        };
        dlg.StartFetchState();
        if (!dlg.PlanFetch())
            return 2;
        dlg.EndFetchAfterPlan();
        PrintPlanCounts(stdout, dlg.m_fetch.m_mapsExisting, dlg.m_fetch.m_mapsToFetch,
                        bytesToFetch);
        return 0;
    }

    FetchRunOptions run;
    run.quiet = options.quiet;
    if (!options.mosaic.empty()) {
        run.mosaicPath = startDirectory / options.mosaic;
        if (const std::string problem = mosaic::CheckMosaicOutput(run.mosaicPath);
            !problem.empty()) {
            std::fprintf(stderr, "kestrune-fetch: %s\n", problem.c_str());
            return 2;
        }
    }
    if (!options.report.empty())
        run.reportPath = (startDirectory / options.report).string();
    return RunFetch(dlg, run);
}

} // namespace cli
