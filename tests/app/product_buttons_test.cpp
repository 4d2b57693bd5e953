#include "app/KestruneDlg.h"
#include "app/ProductButtons.h"
#include "planning/Products.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace resources;
using testing_support::PumpUntilIdle;

namespace {

class ProductButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBackend(&backend);
        backend.SetQuiet(true);
    }
    void TearDown() override { platform::SetBackend(nullptr); }

    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
};

// Every product of planning's table has its button in the window, and no two share an id or a
// remembered name.
TEST_F(ProductButtonsTest, EveryProductHasItsOwnButton) {
    CKestruneDlg dlg;
    dlg.Create();
    std::set<int> ids;
    std::set<std::string> storedNames;
    ASSERT_EQ(ProductButtons().size(), planning::Products().size());
    for (const planning::Product& product : planning::Products()) {
        SCOPED_TRACE(std::string(product.shortName));
        const ProductButton& button = ButtonOf(product.type);
        EXPECT_EQ(button.type, product.type);
        EXPECT_TRUE(ids.insert(button.radioId).second);
        EXPECT_TRUE(storedNames.insert(button.storedName).second);
        EXPECT_EQ(ButtonWithId(button.radioId), &button);
        ASSERT_NE(dlg.GetDlgItem(button.radioId), nullptr) << "the template has the button";
    }
    EXPECT_EQ(ButtonWithId(IDC_FETCH), nullptr);
}

// Chosen, closed, reopened: the product is back, its button alone checked, for every product.
TEST_F(ProductButtonsTest, TheChosenProductComesBackAtTheNextStart) {
    for (const ProductButton& chosen : ProductButtons()) {
        SCOPED_TRACE(chosen.storedName);
        {
            CKestruneDlg dlg;
            dlg.Create();
            PumpUntilIdle();
            dlg.GetDlgItem(chosen.radioId)->UserClicked();
            PumpUntilIdle();
            ASSERT_EQ(dlg.m_dataType, chosen.type);
            dlg.GetDlgItem(platform::IDCANCEL)->UserClicked(); // Close
            PumpUntilIdle();
        }
        CKestruneDlg next;
        next.Create();
        PumpUntilIdle();
        EXPECT_EQ(next.m_dataType, chosen.type);
        for (const ProductButton& button : ProductButtons())
            EXPECT_EQ(next.IsDlgButtonChecked(button.radioId), button.type == chosen.type)
                << button.storedName;
    }
}

// The fetch lock takes in every product's button, and its end gives them all back.
TEST_F(ProductButtonsTest, EveryButtonIsLockedAndFreedWithTheOthers) {
    CKestruneDlg dlg;
    dlg.Create();
    for (const ProductButton& button : ProductButtons())
        dlg.GetDlgItem(button.radioId)->EnableWindow(false);
    dlg.EnableControls();
    for (const ProductButton& button : ProductButtons())
        EXPECT_TRUE(dlg.GetDlgItem(button.radioId)->IsWindowEnabled()) << button.storedName;
}

} // namespace
