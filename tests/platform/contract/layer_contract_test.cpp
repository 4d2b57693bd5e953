// The window-system layer's contract, the same for every back end: what the program sets is what
// the window shows, and what the user does on the window reaches the dialog logic as the
// messages it was written for.

#include "tests/platform/contract/BackendProbe.h"

#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;
using contract::BackendProbe;

namespace {

// CheckRadioButton is given the first and last id of a range, so kRadioA to kRadioC must stay
// consecutive, with kOther outside them.
enum : int {
    kEdit = 100,
    kDigits,
    kStatic,
    kButton,
    kCheck,
    kRadioA,
    kRadioB,
    kRadioC,
    kOther,
    kProgress,
    kAddress,
    kResults,
    kText,
    kFill,
    kFoot,
    kRight,
};

DialogTemplate ContractTemplate() {
    DialogTemplate tmpl;
    tmpl.id = 990;
    tmpl.title = "Contract";
    tmpl.width = 300;
    tmpl.height = 200;
    tmpl.fontName = "MS Shell Dlg";
    tmpl.fontPointSize = 8;
    tmpl.resizable = true;
    tmpl.minimizeBox = true;
    // Among the radio buttons, kRadioA and kOther carry the first flag. It starts a new group, so
    // A, B and C exclude one another while kOther stands alone.
    tmpl.controls = {
        {kEdit, ControlKind::Edit, "", {10, 10, 60, 12}, false, true},
        {kDigits, ControlKind::Edit, "", {72, 10, 40, 12}, false, true},
        {kStatic, ControlKind::Static, "static", {10, 26, 100, 8}},
        {kButton, ControlKind::PushButton, "&Button", {120, 10, 50, 14}, false, true},
        {kCheck, ControlKind::CheckBox, "check", {10, 38, 60, 10}, true, true},
        {kRadioA, ControlKind::RadioButton, "a", {10, 50, 30, 10}, true, true},
        {kRadioB, ControlKind::RadioButton, "b", {40, 50, 30, 10}},
        {kRadioC, ControlKind::RadioButton, "c", {70, 50, 30, 10}},
        {kOther, ControlKind::RadioButton, "other", {100, 50, 40, 10}, true, true},
        {kProgress, ControlKind::ProgressBar, "", {10, 62, 100, 8}},
        {kAddress, ControlKind::IpAddress, "", {10, 74, 80, 12}, false, true},
        {kResults, ControlKind::ResultsList, "", {120, 30, 170, 60}, false, true},
        {kText, ControlKind::TextView, "", {10, 92, 100, 40}},
        {kFill, ControlKind::Static, "", {120, 92, 170, 60}},
        {kFoot, ControlKind::PushButton, "Foot", {120, 180, 50, 14}, false, true},
        {kRight, ControlKind::PushButton, "Right", {170, 180, 50, 14}, false, true},
    };
    // These indices are positions in the list above, not ids: 13 is kFill, 14 is kFoot and 15 is
    // kRight. A control inserted before them shifts all three.
    tmpl.controls[13].fillsExtraSpace = true;
    tmpl.controls[14].followsBottom = true;
    tmpl.controls[15].followsBottom = true;
    return tmpl;
}

// A dialog that keeps every command it was sent.
class Recording : public Dialog {
public:
    using Dialog::Dialog;
    // The keyboard flag separates an IDCANCEL from Escape from one that came by the close box,
    // which are otherwise equal. The defaulted comparison lets a test compare whole lists, order
    // included.
    struct Command {
        int id;
        unsigned code;
        bool keyboard;
        bool operator==(const Command&) const = default;
    };
    std::vector<Command> commands;
    std::vector<unsigned> sysCommands;

protected:
    // The command is noted before the base class acts on it, so the record holds even if the
    // handling leads to further commands.
    void OnCommand(int id, unsigned code) override {
        commands.push_back({id, code, false});
        Dialog::OnCommand(id, code);
    }
    void OnKeyboardCommand(int id) override {
        commands.push_back({id, BN_CLICKED, true});
        // Keys end nothing here: the tests look at what came.
    }
    // SC_CLOSE still has to reach the default handling after being recorded, because that is what
    // turns the close box into the IDCANCEL command the tests wait for.
    void OnSysCommand(unsigned id, std::intptr_t param) override {
        sysCommands.push_back(id);
        DefaultSysCommand(id, param);
    }
    // Both are empty so that IDOK and IDCANCEL passed on by OnCommand leave the dialog open for
    // the checks that follow.
    void OnOK() override {}
    void OnCancel() override {}
};

class LayerContract : public ::testing::Test {
protected:
    // The queue is emptied first so that nothing left by an earlier test reaches this dialog. The
    // probe is made before Create, so whatever it sets up is in place when the window appears.
    void SetUp() override {
        ResetMessageQueue();
        probe = contract::MakeProbe();
        dialog.Create();
        dialog.ShowWindow();
        Serve();
    }
    void TearDown() override { ResetMessageQueue(); }

    // Serves the window and the queue until nothing is left to do.
    void Serve() {
        Message msg;
        // A handler may queue further messages while one is dispatched; the loop takes those too
        // and stops at the first empty peek.
        while (PeekMessage(msg))
            DispatchMessage(msg);
    }
    // Serves until `done`, waiting for events in between; a back end that never delivers
    // fails here rather than hanging.
    bool ServeUntil(const std::function<bool()>& done) {
        // The condition is tested before the deadline, so one that already holds returns true
        // without waiting. Each wait lasts at most a second, which brings the loop back to the
        // clock even when no event arrives.
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            Message msg;
            if (PeekMessage(msg))
                DispatchMessage(msg);
            else
                platform::WaitMessage(1s);
        }
        return true;
    }
    // Adds one for each match of id and code. The keyboard flag is ignored, so commands from keys
    // and from the mouse count alike.
    std::size_t CountOf(int id, unsigned code) const {
        std::size_t count = 0;
        for (const auto& command : dialog.commands)
            count += command.id == id && command.code == code;
        return count;
    }

    // Members are destroyed in reverse order: the dialog goes first, then the template it was
    // built from, then the probe that watched it. Keep this order when adding members.
    std::unique_ptr<BackendProbe> probe;
    DialogTemplate tmpl = ContractTemplate();
    Recording dialog{tmpl};
};

TEST_F(LayerContract, WhatTheProgramSetsIsShown) {
    // Texts the templates and the status lines hold: quotes, degrees, a mnemonic, a long line.
    const std::string texts[] = {"SRTM 1\"", "38\u00B0N \u2013 40\u00B0N", "&Licences...",
                                 std::string(200, 'x')};
    // One control of each kind that shows plain text. The text must come back exactly as set, so
    // the ampersand in the third string has to survive any handling of mnemonics.
    for (int id : {kEdit, kStatic, kButton, kCheck}) {
        for (const std::string& text : texts) {
            dialog.SetDlgItemText(id, text);
            Serve();
            EXPECT_EQ(probe->ShownText(dialog, id), text) << "control " << id;
        }
        // There is no Serve between the call and the check: the enabled state has to show at once,
        // while the texts above may wait for the queue.
        dialog.GetDlgItem(id)->EnableWindow(false);
        EXPECT_FALSE(probe->ShownEnabled(dialog, id)) << "control " << id;
        dialog.GetDlgItem(id)->EnableWindow(true);
        EXPECT_TRUE(probe->ShownEnabled(dialog, id)) << "control " << id;
    }
    dialog.CheckDlgButton(kCheck, true);
    EXPECT_TRUE(probe->ShownChecked(dialog, kCheck));
    // The first two arguments bound the range that is cleared and the third is the button to
    // check.
    dialog.CheckRadioButton(kRadioA, kRadioC, kRadioB);
    EXPECT_FALSE(probe->ShownChecked(dialog, kRadioA));
    EXPECT_TRUE(probe->ShownChecked(dialog, kRadioB));
}

TEST_F(LayerContract, TypedKeysPassTheFilterAndEachEditNotifiesOnce) {
    dialog.GetDlgItem(kDigits)->SetCharFilter(
        [](unsigned char c, const Control&) { return c >= '0' && c <= '9'; });
    // Of the five keys, the letter and the point are refused, leaving 4, 0 and 5: the text is 405
    // and there are three changes, not five.
    probe->Type(dialog, kDigits, "4a0.5");
    Serve();
    EXPECT_EQ(dialog.GetDlgItemText(kDigits), "405");
    EXPECT_EQ(probe->ShownText(dialog, kDigits), "405");
    EXPECT_EQ(CountOf(kDigits, EN_CHANGE), 3u) << "one change per key that went in";

    // A paste is not typing: it goes in as it is.
    probe->Paste(dialog, kDigits, "-1x");
    Serve();
    // The paste replaces the whole content, so nothing of 405 remains, and the minus sign and the
    // letter stay although the filter would refuse them as keys.
    EXPECT_EQ(dialog.GetDlgItemText(kDigits), "-1x");

    // Text the program sets notifies once, and is not taken back as the user's.
    dialog.commands.clear();
    dialog.SetDlgItemText(kEdit, "12.5");
    Serve();
    // A native edit may report a change of its own when its text is set. Two notifications here
    // would mean that report was passed on as well as the layer's.
    EXPECT_EQ(CountOf(kEdit, EN_CHANGE), 1u);
    EXPECT_EQ(dialog.GetDlgItemText(kEdit), "12.5");
}

TEST_F(LayerContract, ClicksCheckTheirGroupAndReachTheDialog) {
    // Checked by the program beforehand, so that the clicks on A and C can show they leave the
    // other group alone.
    dialog.CheckDlgButton(kOther, true);
    probe->Click(dialog, kRadioA);
    probe->Click(dialog, kRadioC);
    probe->Click(dialog, kCheck);
    probe->Click(dialog, kButton);
    Serve();
    // A was checked by its click and cleared again by the click on C, B was not touched, and the
    // check box went from clear to checked. Each state is read from both the dialog and the
    // window, which must agree.
    const std::pair<int, bool> expected[] = {
        {kRadioA, false}, {kRadioB, false}, {kRadioC, true}, {kOther, true}, {kCheck, true}};
    for (const auto& [id, checked] : expected) {
        EXPECT_EQ(dialog.IsDlgButtonChecked(id), checked) << "control " << id;
        EXPECT_EQ(probe->ShownChecked(dialog, id), checked) << "control " << id;
    }
    for (int id : {kRadioA, kRadioC, kCheck, kButton})
        EXPECT_EQ(CountOf(id, BN_CLICKED), 1u) << "control " << id;

    // A disabled control takes no click.
    dialog.GetDlgItem(kRadioB)->EnableWindow(false);
    probe->Click(dialog, kRadioB);
    Serve();
    EXPECT_FALSE(dialog.IsDlgButtonChecked(kRadioB));
    // kRadioB took no earlier click in this test, so the count covers its whole length and needs
    // no clearing first.
    EXPECT_EQ(CountOf(kRadioB, BN_CLICKED), 0u);
}

TEST_F(LayerContract, ProgressShowsItsPositionOverTheWholeSixteenBitRange) {
    ProgressControl& bar = *dialog.GetProgressItem(kProgress);
    struct Case {
        std::uint16_t low, high;
        int pos, shown;
    };
    // The largest plan, 64,620 tiles, is past the signed 16-bit bound; an empty range is empty.
    const Case cases[] = {
        {0, 10, 3, 3}, {0, 64620, 64620, 64620}, {0, 64620, 40000, 40000}, {0, 0, 5, 0}};
    for (const Case& c : cases) {
        // The range is set before the position, since a position is held inside the range in
        // force: 64620 set while the range was still 0 to 10 would be cut to 10.
        bar.SetRange(c.low, c.high);
        bar.SetPos(c.pos);
        Serve();
        // Squeezed through a signed 16-bit value, 64620 would come back as -916 and 40000 as
        // -25536. In the last case position 5 lies outside the range 0 to 0 and shows as 0.
        EXPECT_EQ(probe->ShownProgress(dialog, kProgress), c.shown) << c.high << " " << c.pos;
    }
}

TEST_F(LayerContract, TheAddressControlHoldsADottedQuad) {
    dialog.SetDlgItemText(kAddress, "10.1.2.3");
    Serve();
    EXPECT_EQ(probe->ShownText(dialog, kAddress), "10.1.2.3");
    dialog.SetDlgItemText(kAddress, "");
    Serve();
    // Clearing must leave the fields blank, not show four zeros.
    EXPECT_EQ(probe->ShownText(dialog, kAddress), "");
    // Typed field by field, a dot moving on. (Wine's own control drops the third digit of a
    // typed field, so the fields typed here are short.)
    probe->Paste(dialog, kAddress, "10.1.2.3");
    Serve();
    EXPECT_EQ(probe->ShownText(dialog, kAddress), "10.1.2.3");
    EXPECT_EQ(dialog.GetDlgItemText(kAddress), "10.1.2.3");
    // Only a lower bound is checked, as the number of changes reported while four fields fill up
    // is not part of the contract.
    EXPECT_GE(CountOf(kAddress, EN_CHANGE), 1u);
}

TEST_F(LayerContract, ResultRowsAreShownAndADoubleClickNamesItsRow) {
    ResultsListControl& list = *dialog.GetResultsListItem(kResults);
    list.SetRows({{"N35W100", "processed", "", 15'400'000, 1.24},
                  {"N35W101", "not on the server", "HTTP 404", 0, 0},
                  {"N35W102", "transfer failed", "the connection was reset", 1'000'000, 60}});
    Serve();
    // Sizes are in decimal megabytes with one decimal, so 15,400,000 bytes read 15.4 MB, and 1.24
    // reads 1.2. Zeros become empty cells rather than 0.0. The detail is third in a row's data but
    // last on the screen.
    const std::vector<std::vector<std::string>> expected = {
        {"N35W100", "processed", "15.4 MB", "1.2", ""},
        {"N35W101", "not on the server", "", "", "HTTP 404"},
        {"N35W102", "transfer failed", "1.0 MB", "60.0", "the connection was reset"}};
    EXPECT_EQ(probe->ShownRows(dialog, kResults), expected);

    std::string activated;
    list.OnRowActivated([&](const ResultRow& row) { activated = row.code; });
    // Rows count from zero, so 2 is the last one. The callback receives the row itself, which is
    // how its code can be read here.
    probe->DoubleClickRow(dialog, kResults, 2);
    Serve();
    EXPECT_EQ(activated, "N35W102");
}

TEST_F(LayerContract, ATextViewKeepsItsLines) {
    // A blank line, leading spaces and a closing line break are included because each is easily
    // lost. Line breaks must come back as single newlines, whatever the native control stores.
    const std::string text = "Kestrune\n\n  Copyright (C) 2023\n" + std::string(40000, 'l') + "\n";
    dialog.SetDlgItemText(kText, text);
    Serve();
    EXPECT_EQ(probe->ShownText(dialog, kText), text) << "longer than an edit's default limit";
}

TEST_F(LayerContract, KeysAndTheCloseBoxSayWhereTheyCameFrom) {
    probe->Press(dialog, kEdit, BackendProbe::Key::Escape);
    probe->Press(dialog, kEdit, BackendProbe::Key::Enter);
    probe->PressCloseBox(dialog);
    // Native input may arrive some time after the probe sends it, so the test waits for three
    // commands instead of draining the queue once.
    ASSERT_TRUE(ServeUntil([&] { return dialog.commands.size() >= 3; }));
    const std::vector<Recording::Command> expected = {
        {IDCANCEL, BN_CLICKED, true}, {IDOK, BN_CLICKED, true}, {IDCANCEL, BN_CLICKED, false}};
    EXPECT_EQ(dialog.commands, expected);
    // The close box is the one source of a system command here; the two keys reach the dialog
    // without one.
    EXPECT_EQ(dialog.sysCommands, std::vector<unsigned>{SC_CLOSE});
}

TEST_F(LayerContract, TheWindowMenuCarriesTheDialogsOwnItems) {
    if (!probe->HasWindowMenu())
        GTEST_SKIP() << "this back end has no window of its own";
    dialog.Native()->AppendMenuSeparator();
    // Windows uses the low four bits of a system command's id itself, so an item's id keeps them
    // clear, as 0x0010 does.
    dialog.Native()->AppendMenuItem(0x0010, "&About Kestrune...");
    ASSERT_TRUE(probe->ChooseMenuItem(dialog, "&About Kestrune..."));
    ASSERT_TRUE(ServeUntil([&] { return !dialog.sysCommands.empty(); }));
    EXPECT_EQ(dialog.sysCommands, std::vector<unsigned>{0x0010});
    // An unknown label gives false, so the true above does mean that the item was found in the
    // menu.
    EXPECT_FALSE(probe->ChooseMenuItem(dialog, "No such item"));
}

TEST_F(LayerContract, ControlsStandInDialogUnitsAndTheFillingOnesTakeTheRoomGained) {
    // Side by side in the template, side by side on the screen.
    const Rect foot = probe->ShownRect(dialog, kFoot), right = probe->ShownRect(dialog, kRight);
    // In the template the first button ends at 120 + 50 = 170, where the second begins. Turning
    // dialog units into pixels rounds, hence the tolerance of one.
    EXPECT_NEAR(right.x, foot.x + foot.width, 1);
    EXPECT_EQ(right.y, foot.y);
    EXPECT_GT(foot.width, foot.height) << "50 by 14 units";

    const WindowSize before = probe->ShownClientSize(dialog);
    const Rect fillBefore = probe->ShownRect(dialog, kFill);
    // The resize is asked for in the layer's own window size, but growth is measured from the
    // client sizes the probe reads. The two may differ in scale, so the checks below don't assume
    // 120 and 90 pixels.
    const WindowSize logical = dialog.Native()->GetWindowSize();
    dialog.Native()->SetWindowSize({logical.width + 120, logical.height + 90});
    Serve();
    const WindowSize after = probe->ShownClientSize(dialog);
    // If the window had not grown, every difference below would be zero and the comparisons would
    // pass without proving anything, so the test stops here.
    ASSERT_GT(after.width, before.width);
    ASSERT_GT(after.height, before.height);
    const Rect fillAfter = probe->ShownRect(dialog, kFill);
    EXPECT_EQ(fillAfter.x, fillBefore.x);
    // The filling control keeps its left edge and takes all of the growth both ways, while the
    // foot button moves down by the same height.
    EXPECT_EQ(fillAfter.width - fillBefore.width, after.width - before.width);
    EXPECT_EQ(fillAfter.height - fillBefore.height, after.height - before.height);
    EXPECT_EQ(probe->ShownRect(dialog, kFoot).y - foot.y, after.height - before.height);

    // Never smaller than the template.
    dialog.Native()->SetWindowSize({10, 10});
    Serve();
    const WindowSize smallest = probe->ShownClientSize(dialog);
    EXPECT_GE(smallest.width, before.width - 1);
    EXPECT_GE(smallest.height, before.height - 1);
}

TEST_F(LayerContract, MessageBoxesShowTheirWordsAndQuestionsTheirAnswer) {
    // The answer is set beforehand because a box returns to its caller only once it has been
    // answered.
    probe->AnswerBoxes(true);
    MessageBox(dialog.GetSafeHwnd(), "Fetch failed with error 2: No such file", "Error");
    EXPECT_TRUE(AskYesNo(dialog.GetSafeHwnd(), "Download about 1.2 GB?", "Kestrune"));
    probe->AnswerBoxes(false);
    // A question may also be asked with no owner window, and it must still give the prepared
    // answer.
    EXPECT_FALSE(AskYesNo(NoWindow, "Download about 1.2 GB?", "Kestrune"));
    const auto boxes = probe->BoxesShown();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].text, "Fetch failed with error 2: No such file");
    EXPECT_FALSE(boxes[0].question);
    EXPECT_TRUE(boxes[1].question);
    EXPECT_EQ(boxes[2].text, "Download about 1.2 GB?");
}

TEST_F(LayerContract, TheFolderChooserGivesThePickedFolderOrNothing) {
    // The random suffix keeps test runs at the same time from sharing a folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("kestrune-contract-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    probe->AnswerChooser(folder.string());
    const std::optional<std::string> picked =
        GetBackend().BrowseForFolder("Please select a folder.");
    ASSERT_TRUE(picked);
    // Compares the folders on disk, not their spelling: the temporary directory may be reached
    // through a link or written another way by the chooser.
    EXPECT_TRUE(std::filesystem::equivalent(*picked, folder)) << *picked;
    probe->AnswerChooser(std::nullopt);
    EXPECT_EQ(GetBackend().BrowseForFolder("Please select a folder."), std::nullopt);
    std::filesystem::remove(folder);
}

// A worker's post must end the UI thread's wait at once, whatever the back end waits in.
TEST_F(LayerContract, APostFromAnotherThreadEndsTheWait) {
    // The worker holds its post until the UI thread is about to wait. The post may land just
    // before the wait begins or during it, and both must end it.
    std::atomic<bool> waiting{false};
    std::thread worker([&] {
        while (!waiting)
            std::this_thread::yield();
        PostMessage(dialog.GetSafeHwnd(), WM_USER + 100, 7, 0);
    });
    waiting = true;
    Message msg;
    bool got = false;
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!got && std::chrono::steady_clock::now() < limit) {
        platform::WaitMessage(); // no limit: only the wake-up ends it
        // Other messages are taken and dropped. The test of got comes before the peek, so msg
        // still holds the worker's message when its wParam is checked below.
        while (!got && PeekMessage(msg))
            got = msg.message == WM_USER + 100;
    }
    // Joined before the checks, since destroying a thread that is still joinable ends the whole
    // program.
    worker.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(LayerContract, TimersTickThroughTheBackEndsPump) {
    struct Ticks : Recording {
        using Recording::Recording;
        int ticks = 0;
        // Counts ticks of timer 1 alone; the comparison adds one or zero. Waiting for three shows
        // that the timer repeats instead of firing once.
        void OnTimer(unsigned id) override { ticks += id == 1; }
    };
    Ticks ticking{tmpl};
    ticking.Create();
    ticking.SetTimer(1, 10);
    EXPECT_TRUE(ServeUntil([&] { return ticking.ticks >= 3; }));
    ticking.KillTimer(1);
}

// A modal child runs the layer's own loop; the user's close box ends it with Cancel.
TEST_F(LayerContract, AModalChildEndsOnItsCloseBox) {
    DialogTemplate childTemplate = ContractTemplate();
    childTemplate.resizable = false;
    // A plain Dialog, not a Recording: the empty OnCancel there would keep the modal loop from
    // ending.
    Dialog child(childTemplate, &dialog);
    // Set before DoModal, which doesn't return until the child has ended, so the close box has to
    // be pressed from inside its loop.
    probe->OnDialogShown([&](Dialog& shown) {
        if (&shown == &child)
            probe->PressCloseBox(child);
    });
    EXPECT_EQ(child.DoModal(), IDCANCEL);
    // The callback refers to the local child, which is gone after this test while the probe lives
    // on a little longer, so it is taken out here.
    probe->OnDialogShown(nullptr);
}

} // namespace
