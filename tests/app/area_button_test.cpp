// "Area from file...": the area's envelope in the four fields, its outline on the map, and a
// plan of only the tiles it touches, for as long as the fields are not typed over.

#include "app/KestruneDlg.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace resources;
using testing_support::PumpUntilIdle;

namespace {

// A ring from 38.2 N 105.8 W to 40.8 N 103.2 W with a hole exactly on its middle tile.
constexpr const char* kRingWithHole =
    R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
    R"("geometry":{"type":"Polygon","coordinates":[)"
    R"([[-105.8,38.2],[-103.2,38.2],[-103.2,40.8],[-105.8,40.8],[-105.8,38.2]],)"
    R"([[-105,39],[-104,39],[-104,40],[-105,40],[-105,39]]]}}]})";

class AreaButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBackend(&backend);
        backend.SetQuiet(true);
        dlg.Create();
        PumpUntilIdle();
    }
    void TearDown() override { platform::SetBackend(nullptr); }

    void ChooseArea(const std::string& file) {
        backend.SetFileChoice((sandbox.Root() / file).string());
        dlg.GetDlgItem(IDC_AREA_FILE)->UserClicked();
        PumpUntilIdle();
    }
    // The codes a fetch would plan now.
    std::vector<std::string> Plan() {
        std::vector<std::string> codes;
        dlg.m_onTilePlanned = [&](const planning::PlannedTile& tile, bool) {
            codes.push_back(tile.code);
        };
        dlg.StartFetchState();
        EXPECT_TRUE(dlg.PlanFetch());
        dlg.EndFetchAfterPlan();
        dlg.m_onTilePlanned = nullptr;
        return codes;
    }

    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
    CKestruneDlg dlg;
};

TEST_F(AreaButtonTest, TheAreaFillsTheBoxDrawsItsOutlineAndPlansItsTiles) {
    fixtures::WriteFileBytes(sandbox.Root() / "basin.geojson", kRingWithHole);
    ChooseArea("basin.geojson");
    EXPECT_TRUE(backend.Boxes().empty());
    EXPECT_EQ(dlg.GetDlgItemText(IDC_NORTH), "40.8");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_SOUTH), "38.2");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_WEST), "-105.8");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_EAST), "-103.2");
    ASSERT_EQ(dlg.m_tileMap->Outline().size(), 2u); // the outline and its hole
    EXPECT_EQ(dlg.m_tileMap->Outline()[1].front(), (std::pair<double, double>{-105, 39}));

    const std::vector<std::string> codes = Plan();
    EXPECT_EQ(codes.size(), 8u); // the 3 x 3 tiles of the envelope but the one in the hole
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "N39W105"), 0);

    // Typing over a field ends the area: the box is what is typed, the outline goes.
    dlg.GetDlgItem(IDC_NORTH)->UserEditedText("41", 0, 0);
    PumpUntilIdle();
    EXPECT_TRUE(dlg.m_tileMap->Outline().empty());
    EXPECT_EQ(Plan().size(), 9u);
}

TEST_F(AreaButtonTest, AFileWithoutAnAreaIsRefusedAndChangesNothing) {
    fixtures::WriteFileBytes(sandbox.Root() / "notes.txt", "somewhere near Pueblo\n");
    dlg.GetDlgItem(IDC_NORTH)->UserEditedText("39", 0, 0);
    PumpUntilIdle();
    ChooseArea("notes.txt");
    ASSERT_EQ(backend.Boxes().size(), 1u);
    EXPECT_EQ(backend.Boxes()[0].title, "Kestrune Error");
    EXPECT_NE(backend.Boxes()[0].text.find("is not a vector layer"), std::string::npos);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_NORTH), "39");
    EXPECT_TRUE(dlg.m_tileMap->Outline().empty());
}

} // namespace
