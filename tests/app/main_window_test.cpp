/*
 * Drives the main dialog through a headless backend: user actions are simulated on controls or
 * posted as messages, the queue is pumped, and control texts and dialog members are then read
 * back. The fixture gives each test its own sandbox, backend and dialog. An action's effects are
 * checked only after PumpUntilIdle, whose true result here stands for a quit request. Tests that
 * open further dialogs queue the closing command beforehand or from a callback, since a modal loop
 * would otherwise wait for input that nobody gives.
 */
#include "app/KestruneDlg.h"
#include "platform/MessageQueue.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"
#include "tests/support/TestEnvironment.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace resources;
using testing_support::PumpUntilIdle;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    // The dialog object already exists at this point; the backend has to be set before Create,
    // which builds the window.
    void SetUp() override {
        platform::SetBackend(&backend);
        dlg.Create();
    }
    void TearDown() override { platform::SetBackend(nullptr); }

    // Sends one character at a time, so the text passes the edit's character filter as real typing
    // does. The cast keeps a char above 0x7F from turning negative. The pump at the end brings
    // members such as m_north up to date before the caller reads them.
    void Type(int id, const std::string& text) {
        for (char c : text)
            dlg.GetDlgItem(id)->UserTyped(static_cast<unsigned char>(c));
        PumpUntilIdle();
    }
    // Gives every field that ExpectReset checks a value other than its reset one, so a reset that
    // does nothing cannot pass. The directory text is the exception: it has to survive.
    void FillStatus() {
        for (int id : {IDC_MEGABYTES, IDC_DOWNLOAD_STATUS, IDC_PHASE, IDC_PROCESS_STATUS})
            dlg.SetDlgItemText(id, "old");
        dlg.SetDlgItemText(IDC_DIRECTORY, "/tiles");
        dlg.m_downloadProgress->SetRange(0, 10);
        dlg.m_downloadProgress->SetPos(5);
        dlg.m_processProgress->SetRange(0, 10);
        dlg.m_processProgress->SetPos(3);
    }
    void ExpectReset() {
        for (int id : {IDC_MEGABYTES, IDC_DOWNLOAD_STATUS, IDC_PHASE, IDC_PROCESS_STATUS})
            EXPECT_EQ(dlg.GetDlgItemText(id), "") << id;
        EXPECT_EQ(dlg.GetDlgItemText(IDC_DIRECTORY), "/tiles");
        EXPECT_EQ(dlg.m_downloadProgress->GetPos(), 0);
        EXPECT_EQ(dlg.m_processProgress->GetPos(), 0);
    }

    // Declaration order counts: the sandbox is built before the dialog and destroyed after it.
    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
    CKestruneDlg dlg;
};

TEST_F(MainWindowTest, FetchIsEnabledOnceAllFourCoordinatesHoldTextAndStaysSo) {
    Type(IDC_NORTH, "40");
    Type(IDC_SOUTH, "38");
    Type(IDC_WEST, "-106");
    EXPECT_FALSE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled());
    Type(IDC_EAST, "-104");
    EXPECT_TRUE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled());
    EXPECT_EQ(dlg.m_north, "40");
    EXPECT_EQ(dlg.m_south, "38");
    EXPECT_EQ(dlg.m_west, "-106");
    EXPECT_EQ(dlg.m_east, "-104");
    // Replaces the whole text at once, emptying the field. Fetch stays enabled all the same, so an
    // enabled button does not prove that four texts are present.
    dlg.GetDlgItem(IDC_EAST)->UserEditedText("", 0, 0);
    PumpUntilIdle();
    EXPECT_EQ(dlg.m_east, "");
    EXPECT_TRUE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled());
}

TEST_F(MainWindowTest, EditingACoordinateResetsTheProgressDisplayButNotTheDirectory) {
    FillStatus();
    Type(IDC_NORTH, "4");
    ExpectReset();
}

TEST_F(MainWindowTest, DataTypeButtonsSetTheirValuesAndResetTheDisplay) {
    // A fresh dialog starts on SRTM1, so with that button last each click really changes the type.
    // The status is filled again on each pass because the previous click has cleared it.
    for (auto [id, type] :
         {std::pair{IDC_RADIO_NED1, Ned1}, std::pair{IDC_RADIO_NED13, Ned13},
          std::pair{IDC_RADIO_NLCD2021, Nlcd2021}, std::pair{IDC_RADIO_SRTM1, Srtm1}}) {
        FillStatus();
        dlg.GetDlgItem(id)->UserClicked();
        PumpUntilIdle();
        EXPECT_EQ(dlg.m_dataType, type);
        EXPECT_EQ(static_cast<int>(dlg.m_dataType), static_cast<int>(type));
        EXPECT_TRUE(dlg.IsDlgButtonChecked(id));
        ExpectReset();
    }
}

TEST_F(MainWindowTest, EnableControlsUndoesTheFetchLockAndRelabelsClose) {
    // Sets up the locked state by hand, so EnableControls is tested without a fetch. No coordinate
    // has been typed, which is why Fetch must still be disabled afterwards.
    for (int id : {IDC_SET_DIRECTORY, IDC_RADIO_SRTM1, IDC_RADIO_NED1, IDC_RADIO_NED13,
                   IDC_RADIO_NLCD2021, IDC_SETTINGS})
        dlg.GetDlgItem(id)->EnableWindow(false);
    dlg.GetDlgItem(platform::IDCANCEL)->SetWindowText("Cancel");
    dlg.EnableControls();
    for (int id : {IDC_SET_DIRECTORY, IDC_RADIO_SRTM1, IDC_RADIO_NED1, IDC_RADIO_NED13,
                   IDC_RADIO_NLCD2021, IDC_SETTINGS})
        EXPECT_TRUE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
    EXPECT_EQ(dlg.GetDlgItemText(platform::IDCANCEL), "Close");
    EXPECT_FALSE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled()) << "only four texts enable Fetch";
}

TEST_F(MainWindowTest, CloseAndTheCloseBoxAskToQuit) {
    using platform::MakeCommandParam;
    // Three routes to the same end: the Close button's command, the system menu's close command
    // and a plain WM_CLOSE. The command carries no keyboard mark, so it counts as a click and not
    // as Escape.
    for (auto [message, wParam] :
         {std::pair{platform::WM_COMMAND,
                    MakeCommandParam(platform::IDCANCEL, platform::BN_CLICKED)},
          std::pair{platform::WM_SYSCOMMAND, std::uintptr_t{platform::SC_CLOSE}},
          std::pair{platform::WM_CLOSE, std::uintptr_t{0}}}) {
        platform::PostMessage(dlg.GetSafeHwnd(), message, wParam);
        EXPECT_TRUE(PumpUntilIdle()) << message;
    }
}

TEST_F(MainWindowTest, ModalLoopEndsOnCloseAndOnEnter) {
    CKestruneDlg modal;
    // Posted before DoModal, so the command is already waiting when the loop starts; posted after
    // it, it would never be reached.
    platform::PostMessage(modal.GetSafeHwnd(), platform::WM_COMMAND,
                          platform::MakeCommandParam(platform::IDCANCEL, platform::BN_CLICKED));
    modal.DoModal();
    // Without this pump the leftover quit request would still be queued when the second dialog
    // starts its own loop.
    PumpUntilIdle(); // the quit request is passed on to the outer loops

    CKestruneDlg entered;
    platform::PostMessage(entered.GetSafeHwnd(), platform::WM_COMMAND,
                          platform::MakeCommandParam(platform::IDOK, platform::BN_CLICKED));
    EXPECT_EQ(entered.DoModal(), platform::IDOK);
}

TEST_F(MainWindowTest, TheWindowMenusAboutItemOpensTheAboutBox) {
    std::vector<std::string> shown;
    // Runs for each dialog shown. The queued IDOK closes the box again, which lets the pump below
    // return.
    backend.OnDialogShown([&](platform::Dialog& dialog) {
        shown.push_back(dialog.Template().title);
        platform::PostMessage(dialog.GetSafeHwnd(), platform::WM_COMMAND,
                              platform::MakeCommandParam(platform::IDOK, platform::BN_CLICKED));
    });
    platform::PostMessage(dlg.GetSafeHwnd(), platform::WM_SYSCOMMAND, IDM_ABOUTBOX);
    PumpUntilIdle();
    ASSERT_EQ(shown, std::vector<std::string>{"About Kestrune"});
}

// The licences are the shipped files themselves: both are shown, whole.
TEST_F(MainWindowTest, TheAboutBoxsLicencesButtonShowsTheLicenceAndTheThirdPartyNotice) {
    std::vector<std::string> shown;
    std::string text;
    // Called for both boxes. In the About box the Licences click is queued ahead of IDOK, so the
    // second box opens before the first is told to close. In the licences box the text is copied
    // while its control still exists.
    backend.OnDialogShown([&](platform::Dialog& dialog) {
        shown.push_back(dialog.Template().title);
        if (dialog.Template().id == IDD_ABOUTBOX) {
            platform::PostMessage(dialog.GetSafeHwnd(), platform::WM_COMMAND,
                                  platform::MakeCommandParam(IDC_LICENCES, platform::BN_CLICKED));
        } else {
            text = dialog.GetDlgItemText(IDC_LICENCE_TEXT);
        }
        platform::PostMessage(dialog.GetSafeHwnd(), platform::WM_COMMAND,
                              platform::MakeCommandParam(platform::IDOK, platform::BN_CLICKED));
    });
    platform::PostMessage(dlg.GetSafeHwnd(), platform::WM_SYSCOMMAND, IDM_ABOUTBOX);
    PumpUntilIdle();
    ASSERT_EQ(shown, (std::vector<std::string>{"About Kestrune", "Kestrune Licences"}));
    for (const char* file : {"LICENSE", "THIRD-PARTY"}) {
        std::ifstream in(std::string(KESTRUNE_SOURCE_DIR) + "/" + file);
        const std::string whole((std::istreambuf_iterator<char>(in)), {});
        // An empty string is found in any text, so an unreadable file would otherwise pass the
        // search below.
        ASSERT_FALSE(whole.empty()) << file;
        EXPECT_NE(text.find(whole), std::string::npos) << file;
    }
    EXPECT_NE(text.find("MIT License"), std::string::npos);
    EXPECT_NE(text.find("Natural Earth"), std::string::npos);
}

} // namespace
