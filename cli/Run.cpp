#include "cli/Run.h"

#include "app/KestruneDlg.h"
#include "cli/PlanListing.h"
#include "platform/MessageQueue.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"

#include <cstdio>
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

int RadioOf(DataType type) {
    switch (type) {
    case Srtm1:
        return IDC_RADIO_SRTM1;
    case Ned1:
        return IDC_RADIO_NED1;
    case Ned13:
        return IDC_RADIO_NED13;
    case Nlcd2021:
        return IDC_RADIO_NLCD2021;
    }
    return IDC_RADIO_SRTM1;
}

bool RejectedByTheDialog(const platform::HeadlessBackend& backend) {
    for (const auto& box : backend.Boxes())
        if (box.title == "Kestrune Error")
            return true;
    return false;
}

// The plain output: each status line as it changes; the megabyte figures behind their label.
void PrintStatusLines(platform::HeadlessBackend& backend, const CKestruneDlg& dlg) {
    backend.OnStaticTextChanged([&dlg](int id, const std::string& text) {
        if (text.empty())
            return;
        if (id == IDC_MEGABYTES)
            std::printf("%s%s\n", dlg.GetDlgItemText(IDC_PHASE).c_str(), text.c_str());
        else if (id == IDC_PHASE || id == IDC_DOWNLOAD_STATUS || id == IDC_PROCESS_STATUS)
            std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    });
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

    dlg.GetDlgItem(IDC_SOUTH)->SetWindowText(options.south);
    dlg.GetDlgItem(IDC_NORTH)->SetWindowText(options.north);
    dlg.GetDlgItem(IDC_WEST)->SetWindowText(options.west);
    dlg.GetDlgItem(IDC_EAST)->SetWindowText(options.east);
    dlg.GetDlgItem(RadioOf(options.type))->UserClicked();
    ServePostedMessages();

    if (options.list) {
        dlg.m_onTilePlanned = [](const planning::PlannedTile& tile, bool present) {
            PrintPlannedTile(stdout, tile, present);
        };
        dlg.StartFetchState();
        if (!dlg.PlanFetch())
            return 2;
        dlg.EndFetchAfterPlan();
        PrintPlanCounts(stdout, dlg.m_mapsExisting, dlg.m_mapsToFetch);
        return 0;
    }

    PrintStatusLines(backend, dlg);
    dlg.OnFetch();
    return RejectedByTheDialog(backend) ? 2 : 0;
}

} // namespace cli
