/*
 * Checks how controls behave without a real window. Each test creates a small dialog on the
 * headless back end, plays the user through the controls' User methods, then reads the result from
 * the dialog or the message queue. The queue is shared by the whole program, so the fixture
 * empties it before and after each test, and the back end has to be set before the dialog is
 * created.
 */
#include "platform/Dialog.h"
#include "platform/MessageQueue.h"
#include "platform/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

DialogTemplate SmallTemplate() {
    DialogTemplate tmpl;
    tmpl.id = 900;
    tmpl.title = "test";
    tmpl.controls = {
        {10, ControlKind::RadioButton, "a", {}, true, true},
        {11, ControlKind::RadioButton, "b", {}},
        {12, ControlKind::RadioButton, "c", {}},
        {20, ControlKind::RadioButton, "other group", {}, true, true},
        {30, ControlKind::ProgressBar, "", {}},
        {40, ControlKind::Edit, "", {}},
    };
    return tmpl;
}

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMessageQueue();
        SetBackend(&backend);
        dialog.Create();
    }
    void TearDown() override {
        ResetMessageQueue();
        SetBackend(nullptr);
    }
    // Declared before the dialog and so destroyed after it: the dialog still exists when TearDown
    // has already unset the back end.
    HeadlessBackend backend;
    DialogTemplate tmpl = SmallTemplate();
    Dialog dialog{tmpl};
};

TEST_F(ControlsTest, ClickingARadioButtonClearsOnlyItsOwnGroup) {
    dialog.CheckDlgButton(20, true);
    dialog.GetDlgItem(10)->UserClicked();
    dialog.GetDlgItem(12)->UserClicked();
    EXPECT_FALSE(dialog.IsDlgButtonChecked(10));
    EXPECT_FALSE(dialog.IsDlgButtonChecked(11));
    EXPECT_TRUE(dialog.IsDlgButtonChecked(12));
    EXPECT_TRUE(dialog.IsDlgButtonChecked(20));
}

TEST_F(ControlsTest, DisabledControlsTakeNoClicksOrKeys) {
    dialog.GetDlgItem(11)->EnableWindow(false);
    dialog.GetDlgItem(11)->UserClicked();
    EXPECT_FALSE(dialog.IsDlgButtonChecked(11));
    dialog.GetDlgItem(40)->EnableWindow(false);
    EXPECT_FALSE(dialog.GetDlgItem(40)->UserTyped('1'));
    Message msg;
    EXPECT_FALSE(PeekMessage(msg)) << "no notification for input that never happened";
}

TEST_F(ControlsTest, ProgressKeepsItsPositionInsideTheRangeAndWrapsWhenStepped) {
    ProgressControl& bar = *dialog.GetProgressItem(30);
    bar.SetRange(0, 3);
    bar.SetStep(1);
    bar.SetPos(0);
    // Stepping on from 3 gives 4, one past the end, which carries on from the low end as 1, not 0.
    for (int expected : {1, 2, 3, 1}) {
        bar.StepIt();
        EXPECT_EQ(bar.GetPos(), expected);
    }
    // Setting a position doesn't wrap as stepping does: 99 stops at the upper bound. Narrowing the
    // range then pulls the position in with no further call.
    bar.SetPos(99);
    EXPECT_EQ(bar.GetPos(), 3);
    bar.SetRange(0, 0);
    EXPECT_EQ(bar.GetPos(), 0);
    // The largest plan, 64,620 tiles, still fits the 16-bit bound.
    bar.SetRange(0, 64620);
    bar.SetPos(64620);
    EXPECT_EQ(bar.GetPos(), 64620);
}

TEST_F(ControlsTest, TypingReplacesTheSelectionAndNotifiesAChange) {
    Control& edit = *dialog.GetDlgItem(40);
    edit.SetWindowText("123");
    // Setting the text queues a change of its own; emptying the queue leaves only what the typing
    // sends.
    ResetMessageQueue();
    // The selection from 1 to 3 covers "23", so the 9 replaces both. With nothing selected
    // afterwards, the backspace removes the 9 before the caret.
    edit.SetSel(1, 3);
    EXPECT_TRUE(edit.UserTyped('9'));
    EXPECT_EQ(edit.GetWindowText(), "19");
    EXPECT_TRUE(edit.UserTyped('\b'));
    EXPECT_EQ(edit.GetWindowText(), "1");
    Message msg;
    ASSERT_TRUE(PeekMessage(msg));
    EXPECT_EQ(msg.message, WM_COMMAND);
    EXPECT_EQ(CommandId(msg.wParam), 40);
    EXPECT_EQ(CommandCode(msg.wParam), EN_CHANGE);
}

TEST_F(ControlsTest, AFilterDropsKeystrokesButNotPastes) {
    Control& edit = *dialog.GetDlgItem(40);
    edit.SetCharFilter([](unsigned char c, const Control&) { return c != 'x'; });
    EXPECT_FALSE(edit.UserTyped('x'));
    EXPECT_TRUE(edit.UserTyped('y'));
    edit.UserEditedText("xx", 2, 2); // a paste goes in as it is
    EXPECT_EQ(edit.GetWindowText(), "xx");
}

} // namespace
