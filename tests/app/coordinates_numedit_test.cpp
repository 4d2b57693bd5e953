#include "app/KestruneDlg.h"
#include "app/NumEdit.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

using namespace resources;

namespace {

struct CharCase {
    char c;
    const char* text;
    int selStart, selEnd;
    bool passes;
};

TEST(NumEditOnChar, DecidesFromTheCharacterTextAndSelection) {
    const CharCase cases[] = {
        {'-', "", 0, 0, true}, // a leading minus
        {'1', "-", 1, 1, true},    {'2', "-1", 2, 2, true},
        {'-', "-12", 3, 3, false}, // minus away from the start
        {'-', "-12", 0, 0, false}, // in front of a leading minus
        {'-', "12", 0, 0, true},   // caret at the start: gives -12
        {'-', "12", 1, 1, false},  // caret after the 1
        {'5', "-12", 0, 0, false}, // nothing in front of a leading minus
        {'5', "-12", 0, 3, true},  // all selected: replaced
        {'-', "-12", 0, 3, true},  {'.', "-12", 0, 3, true},
        {'-', "-12", 0, 1, true}, // the minus itself selected
        {'.', "1", 1, 1, true},    {'5', "1.", 2, 2, true},
        {'.', "1.5", 3, 3, false}, // a second point
        {'.', "1.5", 1, 2, false}, // even over the selected point
        {'.', "1.5", 0, 3, false}, {'0', "", 0, 0, true},
        {'9', "12", 1, 1, true},   {'+', "", 0, 0, false},
        {'e', "5", 1, 1, false},   {' ', "", 0, 0, false},
        {',', "1", 1, 1, false},   {'a', "", 0, 0, false},
        {'\b', "-12", 0, 0, true}, // control characters pass, even before a leading minus
        {'\x16', "", 0, 0, true},  // Ctrl+V
        {'\x03', "1", 0, 1, true}, // Ctrl+C
        {'\x18', "1", 0, 1, true}, // Ctrl+X
        {'\x7f', "1", 1, 1, true}, {static_cast<char>(0xE9), "", 0, 0, false},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.c << "' into \"" << c.text << "\" at "
                                        << c.selStart << ".." << c.selEnd);
        EXPECT_EQ(CNumEdit::OnChar(static_cast<unsigned char>(c.c), c.text, c.selStart, c.selEnd),
                  c.passes);
    }
}

class CoordinateEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBackend(&backend);
        dlg.Create();
    }
    void TearDown() override { platform::SetBackend(nullptr); }
    std::string Type(int id, const std::string& keys) {
        for (char c : keys)
            dlg.GetDlgItem(id)->UserTyped(static_cast<unsigned char>(c));
        testing_support::PumpUntilIdle();
        return dlg.GetDlgItemText(id);
    }

    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
    CKestruneDlg dlg;
};

TEST_F(CoordinateEntryTest, EveryEditFiltersWhatIsTypedAndPasteGoesInUnfiltered) {
    for (int id : {IDC_NORTH, IDC_WEST, IDC_EAST, IDC_SOUTH})
        EXPECT_EQ(Type(id, "-1-2.5.e+ 3"), "-12.53") << id;
    EXPECT_EQ(dlg.m_north, "-12.53");
    EXPECT_EQ(dlg.m_south, "-12.53");

    platform::Control* west = dlg.GetDlgItem(IDC_WEST);
    west->UserSelected(0, 0);
    EXPECT_EQ(Type(IDC_WEST, "7"), "-12.53");
    EXPECT_EQ(Type(IDC_WEST, "\b"), "-12.53"); // nothing before the caret
    west->UserSelected(0, 6);
    EXPECT_EQ(Type(IDC_WEST, "8"), "8");

    // Pasted text arrives as an edit of the whole text, without the filter.
    dlg.GetDlgItem(IDC_EAST)->UserEditedText("+5e3", 4, 4);
    testing_support::PumpUntilIdle();
    EXPECT_EQ(dlg.m_east, "+5e3");
}

} // namespace
