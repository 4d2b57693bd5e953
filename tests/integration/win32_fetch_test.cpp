// The main window on Windows, driven as a user drives it, through the system's own controls: the
// box typed into its fields, Fetch clicked against a local server, the status lines and bars
// read off the window, Cancel clicked while a transfer stalls, the settings dialog filled in and
// opened again, and the rows behind Details.

#include "tests/integration/FetchScenario.h"

#include "app/KestruneDlg.h"
#include "download/SpaceCheck.h"
#include "platform/MessageQueue.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Dialog.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>

using namespace integration;
using namespace resources;
using namespace platform::win32;
// The common controls' message numbers are built on the layer's WM_USER, the system's own.
using platform::WM_USER;

namespace {

std::optional<std::int64_t> PlentyOfSpace(const std::string&) {
    return std::int64_t{1} << 50;
}

// The back end, with a way for the test to act as the user of a dialog once it is shown.
class ActingBackend final : public platform::Win32Backend {
public:
    void DialogShown(platform::Dialog& dialog) override {
        if (user)
            user(dialog);
    }
    std::function<void(platform::Dialog&)> user;
};

// Keys typed through the system's input queue into the control that has the focus.
void TypeKeys(HWND field, const std::string& keys) {
    ::SetFocus(field);
    ::SendMessageW(field, EM_SETSEL, 0, -1);
    for (char c : keys)
        ::SendMessageW(field, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
}

void Click(HWND button) {
    ::SendMessageW(button, BM_CLICK, 0, 0);
}

std::string Shown(HWND control) {
    return WindowTextOf(control);
}

int Position(HWND bar) {
    return static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
}

// Called, on the UI thread, each time the window sets the text of a control.
std::function<void(HWND, const std::string&)> g_textSeen;
LRESULT CALLBACK SeeText(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_SETTEXT && g_textSeen && sent->lParam)
        g_textSeen(sent->hwnd, Utf8Text(reinterpret_cast<const wchar_t*>(sent->lParam)));
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

class Win32FetchTest : public ::testing::Test {
protected:
    Win32FetchTest()
        : tiles(sandbox), previousFreeBytes(download::SetFreeBytesSource(PlentyOfSpace)) {
        std::filesystem::current_path(sandbox.MakeDirectory("out"));
        platform::SetBackend(&backend);
        dlg.Create();
        dlg.ShowWindow();
        dlg.m_caFile = tiles.server.CaFile().string();
        tiles.BeEveryProductsSource();
        testing_support::PumpUntilIdle();
    }
    ~Win32FetchTest() override {
        if (hook)
            ::UnhookWindowsHookEx(hook);
        g_textSeen = nullptr;
        platform::SetBackend(nullptr);
        download::SetFreeBytesSource(previousFreeBytes);
    }
    HWND Control(int id) const { return ControlWindowOf(dlg, id); }

    // Types the box into the window's fields, picks the product and clicks Fetch; the whole
    // fetch runs inside.
    void Fetch(const Box& box, int productButton) {
        for (const auto& [id, text] :
             {std::pair{IDC_NORTH, box.north}, std::pair{IDC_SOUTH, box.south},
              std::pair{IDC_WEST, box.west}, std::pair{IDC_EAST, box.east}})
            TypeKeys(Control(id), text);
        Click(Control(productButton));
        testing_support::PumpUntilIdle();
        ASSERT_TRUE(::IsWindowEnabled(Control(IDC_FETCH)));
        Click(Control(IDC_FETCH));
        testing_support::PumpUntilIdle();
    }
    void WatchTexts(std::function<void(HWND, const std::string&)> seen) {
        g_textSeen = std::move(seen);
        hook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, &SeeText, nullptr, ::GetCurrentThreadId());
    }

    testing_support::Sandbox sandbox;
    TileServer tiles;
    download::FreeBytesSource previousFreeBytes;
    ActingBackend backend;
    CKestruneDlg dlg;
    HHOOK hook = nullptr;
};

TEST_F(Win32FetchTest, ClickingFetchLeavesTheTilesAndTheFinalTextsInTheWindow) {
    const Box box{"40", "39", "-106", "-104"};
    const auto planned = tiles.Tiles(Ned1, box);
    tiles.ServeAll(Ned1, planned);

    Fetch(box, IDC_RADIO_NED1);

    EXPECT_EQ(dlg.m_north, "40") << "typed into the window's own field";
    for (const planning::PlannedTile& tile : planned)
        EXPECT_TRUE(std::filesystem::exists(tile.resultPath)) << tile.resultPath;
    EXPECT_TRUE(LeftoverDownloads(".").empty());
    EXPECT_EQ(Shown(Control(IDC_DOWNLOAD_STATUS)),
              "Downloaded map 2 of 2 ...... Download complete.");
    EXPECT_EQ(Shown(Control(IDC_PROCESS_STATUS)), "Processed 2 maps ...... Processing complete.");
    EXPECT_EQ(Position(Control(IDC_DOWNLOAD_PROGRESS)), 2);
    EXPECT_EQ(Position(Control(IDC_PROCESS_PROGRESS)), 2);
    EXPECT_EQ(Shown(Control(platform::IDCANCEL)), "Close");
    EXPECT_TRUE(::IsWindowEnabled(Control(IDC_FETCH)));
}

TEST_F(Win32FetchTest, CancelClickedWhileATransferStallsKeepsWhatArrived) {
    const Box box{"40", "38", "-106", "-104"};
    const auto planned = tiles.Tiles(Ned1, box);
    tiles.ServeAll(Ned1, planned);
    for (std::size_t i = 1; i < planned.size(); ++i)
        tiles.server.SetBehaviour(tiles.PathOf(planned[i]), "truncate=100&stall=60");
    // Once the first tile is in, the user clicks Cancel; the click is queued as a real one is.
    HWND status = Control(IDC_DOWNLOAD_STATUS), cancel = Control(platform::IDCANCEL);
    WatchTexts([&](HWND window, const std::string& text) {
        if (window == status && text == "Downloaded map 1 of 4")
            ::PostMessageW(cancel, BM_CLICK, 0, 0);
    });

    Fetch(box, IDC_RADIO_NED1);

    EXPECT_TRUE(std::filesystem::exists(planned[0].resultPath));
    EXPECT_EQ(Shown(status), "Downloaded 1 maps before operation was canceled.");
    // Whether the first tile's worker ended before the click or was waited for is the machine's
    // pace, not the window's.
    const std::string processed = Shown(Control(IDC_PROCESS_STATUS));
    EXPECT_TRUE(processed == "Processed 1 map ...... Processing complete." ||
                processed == "Processed 1 map before operation was canceled.")
        << processed;
    EXPECT_EQ(Shown(cancel), "Close");
    EXPECT_FALSE(dlg.IsModalLoopEnded());
}

TEST_F(Win32FetchTest, TheSettingsTypedInTheirDialogAreStoredAndShownNextTime) {
    settings::WriteSetting(settings::kKey, settings::kUseProxyName, "false");
    int opened = 0;
    backend.user = [&](platform::Dialog& settingsDialog) {
        ++opened;
        HWND useProxy = ControlWindowOf(settingsDialog, IDC_USE_PROXY);
        HWND address = ControlWindowOf(settingsDialog, IDC_PROXY_ADDRESS);
        HWND port = ControlWindowOf(settingsDialog, IDC_PROXY_PORT);
        if (opened == 1) {
            Click(useProxy);
            testing_support::PumpUntilIdle(); // the dialog's handler of the click runs
            EXPECT_TRUE(::IsWindowEnabled(address));
            TypeKeys(address, "proxy.example.com");
            TypeKeys(port, "8080");
            ::PostMessageW(ControlWindowOf(settingsDialog, platform::IDOK), BM_CLICK, 0, 0);
        } else {
            EXPECT_EQ(::SendMessageW(useProxy, BM_GETCHECK, 0, 0), BST_CHECKED);
            EXPECT_EQ(Shown(address), "proxy.example.com");
            EXPECT_EQ(Shown(port), "8080");
            ::PostMessageW(WindowOf(settingsDialog), platform::WM_SYSCOMMAND, platform::SC_CLOSE,
                           0);
        }
    };
    Click(Control(IDC_SETTINGS));
    testing_support::PumpUntilIdle();
    EXPECT_EQ(settings::ReadSetting(settings::kKey, settings::kProxyIpName, ""),
              "proxy.example.com");
    EXPECT_EQ(settings::ReadSetting(settings::kKey, settings::kProxyPortName, ""), "8080");
    EXPECT_EQ(settings::ReadSetting(settings::kKey, settings::kUseProxyName, ""), "true");
    Click(Control(IDC_SETTINGS));
    testing_support::PumpUntilIdle();
    EXPECT_EQ(opened, 2);
}

TEST_F(Win32FetchTest, DetailsListsEveryTileInTheSystemsListView) {
    const Box box{"39", "38", "-106", "-104"};
    const auto planned = tiles.Tiles(Srtm1, box);
    tiles.ServeAll(Srtm1, planned);
    tiles.server.SetBehaviour(tiles.PathOf(planned[1]), "status=404");
    Fetch(box, IDC_RADIO_SRTM1);
    ASSERT_TRUE(::IsWindowEnabled(Control(IDC_DETAILS)));

    std::vector<std::vector<std::string>> rows;
    backend.user = [&](platform::Dialog& details) {
        HWND list = ControlWindowOf(details, IDC_RESULTS_LIST);
        for (int item = 0; item < ListView_GetItemCount(list); ++item) {
            std::vector<std::string> cells;
            for (int column = 0; column < 5; ++column) {
                wchar_t cell[512] = L"";
                ListView_GetItemText(list, item, column, cell, 512);
                cells.push_back(Utf8Text(cell));
            }
            rows.push_back(std::move(cells));
        }
        ::PostMessageW(WindowOf(details), platform::WM_SYSCOMMAND, platform::SC_CLOSE, 0);
    };
    Click(Control(IDC_DETAILS));
    testing_support::PumpUntilIdle();
    ASSERT_EQ(rows.size(), planned.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], dlg.m_resultRows[i].code);
        EXPECT_EQ(rows[i][1], dlg.m_resultRows[i].outcome);
        EXPECT_EQ(rows[i][4], dlg.m_resultRows[i].reason);
    }
    EXPECT_EQ(rows[1][1], "not on the server");
}

} // namespace
