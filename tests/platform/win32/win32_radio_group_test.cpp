// A radio group in a dialog of the Win32 back end is one Tab stop, at its checked button, and the
// arrow keys move through its enabled buttons, round at the ends, selecting as they go: the keys
// are sent as the system sends them, through the back end's own pump.

#include "platform/Dialog.h"
#include "platform/MessageQueue.h"
#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Dialog.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;
using namespace platform::win32;

namespace {

enum : int { kFirst = 100, kSecond, kThird, kAfter };

class Counting : public Dialog {
public:
    using Dialog::Dialog;
    std::vector<int> clicked;

protected:
    void OnCommand(int id, unsigned code) override {
        if (code == BN_CLICKED)
            clicked.push_back(id);
    }
};

class Win32RadioGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMessageQueue();
        SetBackend(&backend);
        tmpl.title = "Radios";
        tmpl.width = 200;
        tmpl.height = 60;
        tmpl.fontName = "MS Shell Dlg";
        tmpl.controls = {
            {kFirst, ControlKind::RadioButton, "first", {10, 10, 50, 10}, true, true},
            {kSecond, ControlKind::RadioButton, "second", {10, 22, 50, 10}},
            {kThird, ControlKind::RadioButton, "third", {10, 34, 50, 10}},
            {kAfter, ControlKind::CheckBox, "after", {100, 10, 50, 10}, true, true},
        };
        dialog = std::make_unique<Counting>(tmpl);
        dialog->Create();
        dialog->ShowWindow();
        Serve();
    }
    void TearDown() override {
        dialog.reset();
        ResetMessageQueue();
        SetBackend(nullptr);
    }
    void Serve() {
        Message msg;
        while (PeekMessage(msg))
            DispatchMessage(msg);
    }
    HWND Button(int id) const { return ControlWindowOf(*dialog, id); }
    // The key goes down on the button that has the focus, as the keyboard sends it.
    void Press(int id, WPARAM key) {
        ::SetFocus(Button(id));
        ::PostMessageW(Button(id), WM_KEYDOWN, key, 1);
        Serve();
    }
    bool TabStop(int id) const {
        return (::GetWindowLongPtrW(Button(id), GWL_STYLE) & WS_TABSTOP) != 0;
    }

    Win32Backend backend;
    DialogTemplate tmpl;
    std::unique_ptr<Counting> dialog;
};

TEST_F(Win32RadioGroupTest, TheArrowsSelectTheNextEnabledButtonRoundTheEnds) {
    struct Case {
        int from;
        WPARAM key;
        bool secondEnabled;
        int expected;
    };
    const Case cases[] = {
        {kFirst, VK_DOWN, true, kSecond}, {kFirst, VK_RIGHT, true, kSecond},
        {kSecond, VK_UP, true, kFirst},   {kThird, VK_DOWN, true, kFirst},
        {kFirst, VK_LEFT, true, kThird},  {kFirst, VK_DOWN, false, kThird},
        {kThird, VK_UP, false, kFirst},
    };
    for (const Case& c : cases) {
        dialog->GetDlgItem(kSecond)->EnableWindow(c.secondEnabled);
        dialog->CheckRadioButton(kFirst, kThird, c.from);
        Serve();
        dialog->clicked.clear();
        Press(c.from, c.key);
        EXPECT_TRUE(dialog->IsDlgButtonChecked(c.expected)) << c.from << " key " << c.key;
        EXPECT_EQ(::SendMessageW(Button(c.expected), BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(::GetFocus(), Button(c.expected)) << c.from << " key " << c.key;
        EXPECT_EQ(dialog->clicked, std::vector<int>{c.expected}) << "one click, of the new button";
    }
}

TEST_F(Win32RadioGroupTest, TabReachesTheGroupAtItsCheckedButtonOnly) {
    EXPECT_TRUE(TabStop(kFirst)) << "the first, while none is checked";
    EXPECT_FALSE(TabStop(kSecond));
    dialog->CheckRadioButton(kFirst, kThird, kThird);
    Serve();
    EXPECT_FALSE(TabStop(kFirst));
    EXPECT_FALSE(TabStop(kSecond));
    EXPECT_TRUE(TabStop(kThird));
    // From the check box after the group, Shift+Tab comes back to the checked button.
    EXPECT_EQ(::GetNextDlgTabItem(WindowOf(*dialog), Button(kAfter), TRUE), Button(kThird));
}

} // namespace
