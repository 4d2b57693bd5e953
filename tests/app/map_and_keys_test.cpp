/*
 * Checks how the four coordinate fields, the data type, the tile map, the keyboard and the stored
 * settings act on one another. Typed or drawn boxes go through the dialog's planning, and the
 * tests read the resulting cells, view and fields from the map and the dialog. A running fetch is
 * imitated by a flag. Restarts are imitated by creating a second dialog in the same sandbox, which
 * reads back what the first one stored. Results are read after PumpUntilIdle, and its return value
 * tells whether a quit request came through.
 */
#include "app/KestruneDlg.h"
#include "planning/TileNames.h"
#include "platform/MessageQueue.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace resources;
using platform::CellState;
using testing_support::PumpUntilIdle;

namespace {

namespace fs = std::filesystem;

// Lets a test stand in the middle of a fetch without running one.
class TestDlg : public CKestruneDlg {
public:
    // Sets the flag alone: no control is disabled and no work starts. Whatever a test sees held
    // back while it is set is therefore held back by the flag, not by a greyed button.
    void SetFetching(bool fetching) { m_fetchRunning = fetching; }
};

class MapAndKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBackend(&backend);
        backend.SetQuiet(true);
        dlg.Create();
        // Handles whatever Create has queued, so a test starts from a settled window.
        PumpUntilIdle();
        // The tests dereference the map without checking it; a fatal failure in SetUp keeps the
        // test body from running.
        ASSERT_NE(dlg.m_tileMap, nullptr);
    }
    void TearDown() override {
        // A test may end with the flag still set; it is cleared before the dialog is destroyed.
        dlg.SetFetching(false);
        platform::SetBackend(nullptr);
    }

    // The order is north, west, east, south, as in GeoBox. All four are plain strings, so a
    // swapped pair still compiles. Each edit replaces the field's whole text without the character
    // filter, which also lets a case empty a field.
    void TypeBox(const char* north, const char* west, const char* east, const char* south) {
        dlg.GetDlgItem(IDC_NORTH)->UserEditedText(north, 0, 0);
        dlg.GetDlgItem(IDC_WEST)->UserEditedText(west, 0, 0);
        dlg.GetDlgItem(IDC_EAST)->UserEditedText(east, 0, 0);
        dlg.GetDlgItem(IDC_SOUTH)->UserEditedText(south, 0, 0);
        PumpUntilIdle();
    }
    // The last argument is what sets a key press apart from a click on the same button: Escape and
    // Close both send IDCANCEL, but are treated differently. It does not pump, so that the caller
    // can check what PumpUntilIdle returns.
    void PressKey(int id) {
        platform::PostMessage(dlg.GetSafeHwnd(), platform::WM_COMMAND,
                              platform::MakeCommandParam(id, platform::BN_CLICKED),
                              platform::kKeyboardCommand);
    }
    // Keeps the order of the map's cells; a test that does not care about plan order sorts the
    // result.
    std::vector<std::string> Codes() const {
        std::vector<std::string> codes;
        for (const platform::MapCell& cell : dlg.m_tileMap->Cells())
            codes.push_back(cell.code);
        return codes;
    }

    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
    TestDlg dlg;
};

TEST_F(MapAndKeysTest, TheTypedBoxAndItsTilesAreOnTheMapOnDiskOrPlanned) {
    // Only this SRTM tile is on disk, so it alone may show as OnDisk in the cases below.
    sandbox.MakeTileOnDisk(planning::ResultPath(Srtm1, 38, -105));
    struct Case {
        const char* name;
        int typeButton;
        const char *north, *west, *east, *south;
        std::vector<std::string> codes; // in plan order
        int size;
    };
    // In the NLCD case, 37 to 38 north and -104 to -100 widen to 36 to 39 and -105 to -99. That
    // makes two 3-degree cells, named after their south-west corners. The last two cases plan
    // nothing, so their size of 0 is never compared.
    const Case cases[] = {
        {"SRTM, two by one",
         IDC_RADIO_SRTM1,
         "40",
         "-105",
         "-104",
         "38",
         {"N38W105", "N39W105"},
         1},
        {"NED 1 names the north-west corner",
         IDC_RADIO_NED1,
         "39",
         "-105",
         "-103",
         "38",
         {"n39w105", "n39w104"},
         1},
        {"NLCD widens to its 3-degree grid",
         IDC_RADIO_NLCD2021,
         "38",
         "-104",
         "-100",
         "37",
         {"N36W105", "N36W102"},
         3},
        {"a box the fetch would reject", IDC_RADIO_SRTM1, "38", "-105", "-104", "39", {}, 0},
        {"half typed", IDC_RADIO_SRTM1, "", "-105", "-104", "39", {}, 0},
    };
    // One dialog serves all the cases, so the last two also show that an unusable box removes the
    // cells and the outline of the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.GetDlgItem(c.typeButton)->UserClicked();
        TypeBox(c.north, c.west, c.east, c.south);
        EXPECT_EQ(Codes(), c.codes);
        EXPECT_EQ(dlg.m_tileMap->Box().has_value(), !c.codes.empty());
        for (const platform::MapCell& cell : dlg.m_tileMap->Cells()) {
            EXPECT_EQ(cell.size, c.size);
            const bool present = cell.code == "N38W105";
            EXPECT_EQ(cell.state, present ? CellState::OnDisk : CellState::Planned) << cell.code;
        }
    }
    // Switching the type alone plans again: NED 1 has none of the SRTM tile on disk.
    dlg.GetDlgItem(IDC_RADIO_SRTM1)->UserClicked();
    TypeBox("39", "-105", "-104", "38");
    EXPECT_EQ(dlg.m_tileMap->Cells().at(0).state, CellState::OnDisk);
    dlg.GetDlgItem(IDC_RADIO_NED1)->UserClicked();
    PumpUntilIdle();
    EXPECT_EQ(Codes(), std::vector<std::string>{"n39w105"});
    EXPECT_EQ(dlg.m_tileMap->Cells().at(0).state, CellState::Planned);
    const platform::GeoBox box = *dlg.m_tileMap->Box();
    EXPECT_EQ(box, (platform::GeoBox{39, -105, -104, 38}));
    // The middle of -105 and -104.
    EXPECT_NEAR(dlg.m_tileMap->View().centerLon, -104.5, 1e-9) << "the map zooms to the box";
}

TEST_F(MapAndKeysTest, ABoxDrawnOnTheMapFillsTheFourFieldsAndIsPlanned) {
    // Two degrees by two, hence four one-degree tiles.
    dlg.m_tileMap->UserDrewBox(platform::GeoBox{40, -106, -104, 38});
    PumpUntilIdle();
    EXPECT_EQ(dlg.m_north, "40");
    EXPECT_EQ(dlg.m_west, "-106");
    EXPECT_EQ(dlg.m_east, "-104");
    EXPECT_EQ(dlg.m_south, "38");
    EXPECT_TRUE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled());
    EXPECT_EQ(dlg.m_tileMap->Cells().size(), 4u);

    // During a fetch the fields are what it was planned from: a drawn box waits.
    dlg.SetFetching(true);
    // If this box were taken, the north field would read 10.
    dlg.m_tileMap->UserDrewBox(platform::GeoBox{10, 10, 12, 8});
    PumpUntilIdle();
    EXPECT_EQ(dlg.m_north, "40");
    EXPECT_EQ(dlg.m_tileMap->Cells().size(), 4u);
}

// A box drawn across the map's edge is the box across 180 that --bbox 178,-18,-178,-16 gives:
// the window's area, its envelope in the fields, the tiles on both sides planned; and it comes
// back as that box at the next start.
TEST_F(MapAndKeysTest, ABoxDrawnAcrossTheAntimeridianBecomesTheAreaAcrossIt) {
    // The corners snap outward to whole degrees: 178.4 to 181.6 becomes 178 to 182, and -17.8 to
    // -16.2 becomes -18 to -16. East stays above 180 in the field, so it remains greater than
    // west.
    dlg.m_tileMap->UserDrewBox(platform::SnapToWholeDegrees(-16.2, 178.4, -17.8, 181.6));
    PumpUntilIdle();
    EXPECT_EQ(dlg.m_west, "178");
    EXPECT_EQ(dlg.m_east, "182");
    EXPECT_EQ(dlg.m_north, "-16");
    EXPECT_EQ(dlg.m_south, "-18");
    EXPECT_TRUE(backend.Boxes().empty()) << "no box refuses it";
    EXPECT_TRUE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled());
    EXPECT_EQ(dlg.m_tileMap->Box(), (platform::GeoBox{-16, 178, 182, -18}));
    EXPECT_NEAR(dlg.m_tileMap->View().centerLon, 180, 1e-9) << "the view is on the line";
    std::vector<std::string> codes = Codes();
    std::sort(codes.begin(), codes.end());
    // Four columns by two rows. The columns starting at 180 and 181 wrap to W180 and W179.
    EXPECT_EQ(codes, (std::vector<std::string>{"S17E178", "S17E179", "S17W179", "S17W180",
                                               "S18E178", "S18E179", "S18W179", "S18W180"}));
    // The name lists south, north, west and east, with the east edge wrapped: 182 - 360 = -178.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_MOSAIC_FILE), "srtm1_-18_-16_178_-178.tif");
    const FetchRequest request = dlg.RequestFromControls();
    // The area carries this box into the request; the field texts alone would be refused, as the
    // end of this test shows.
    ASSERT_NE(request.area, nullptr);
    EXPECT_TRUE(request.area->wholeBox) << "the raster keeps every cell of the box";

    dlg.GetDlgItem(platform::IDCANCEL)->UserClicked(); // Close
    EXPECT_TRUE(PumpUntilIdle());
    TestDlg next;
    next.Create();
    PumpUntilIdle();
    EXPECT_EQ(next.GetDlgItemText(IDC_EAST), "182");
    EXPECT_TRUE(next.GetDlgItem(IDC_FETCH)->IsWindowEnabled());
    EXPECT_EQ(next.m_tileMap->Cells().size(), 8u);
    EXPECT_TRUE(backend.Boxes().empty());

    // Typed over, the fields are a box again, checked as ever: east past 180 is refused.
    next.GetDlgItem(IDC_NORTH)->UserEditedText("-15", 0, 0);
    // The edit drops the restored area, although the other three fields still hold 178, 182 and
    // -18.
    PumpUntilIdle();
    EXPECT_TRUE(next.m_tileMap->Cells().empty());
}

TEST_F(MapAndKeysTest, EnterStartsFetchOnlyWhenItIsEnabledAndEscapeOnlyCancelsAFetch) {
    // Nothing typed: Fetch is disabled, and neither key does anything.
    PressKey(platform::IDOK);
    PressKey(platform::IDCANCEL);
    // False means that no quit request was seen: with no fetch running, Escape does not act as
    // Close does.
    EXPECT_FALSE(PumpUntilIdle());
    EXPECT_FALSE(dlg.IsModalLoopEnded());
    EXPECT_TRUE(backend.Boxes().empty());

    // Four texts enable Fetch; Enter then starts it, seen here by its rejection of the box.
    TypeBox("38", "-105", "-104", "39");
    PressKey(platform::IDOK);
    EXPECT_FALSE(PumpUntilIdle());
    ASSERT_EQ(backend.Boxes().size(), 1u);
    EXPECT_EQ(backend.Boxes()[0].title, "Kestrune Error");
    EXPECT_EQ(dlg.m_north, "38") << "the typed box is kept";

    PressKey(platform::IDCANCEL);
    EXPECT_FALSE(PumpUntilIdle()) << "Escape without a fetch must not end the program";

    // While a fetch runs, Escape cancels it (a quit request, which the fetch's pump takes)
    // and Enter starts nothing.
    dlg.SetFetching(true);
    // Fetch is still enabled and the bad box still typed, so an Enter that got through would put
    // up a new box here.
    backend.ClearBoxes();
    PressKey(platform::IDOK);
    EXPECT_FALSE(PumpUntilIdle());
    EXPECT_TRUE(backend.Boxes().empty());
    PressKey(platform::IDCANCEL);
    EXPECT_TRUE(PumpUntilIdle());
}

TEST_F(MapAndKeysTest, TheBoxAndTypeOfTheLastRunComeBackAtTheNextStart) {
    TypeBox("47", "-122", "-121", "46");
    dlg.GetDlgItem(IDC_RADIO_NED13)->UserClicked();
    PumpUntilIdle();
    // A click on Close, not Escape: it ends the program and stores the box and type that the next
    // dialog reads.
    dlg.GetDlgItem(platform::IDCANCEL)->UserClicked(); // Close
    EXPECT_TRUE(PumpUntilIdle());

    TestDlg next;
    next.Create();
    PumpUntilIdle();
    EXPECT_EQ(next.GetDlgItemText(IDC_NORTH), "47");
    EXPECT_EQ(next.GetDlgItemText(IDC_WEST), "-122");
    EXPECT_EQ(next.GetDlgItemText(IDC_EAST), "-121");
    EXPECT_EQ(next.GetDlgItemText(IDC_SOUTH), "46");
    EXPECT_EQ(next.m_north, "47");
    EXPECT_EQ(next.m_dataType, Ned13);
    EXPECT_TRUE(next.IsDlgButtonChecked(IDC_RADIO_NED13));
    EXPECT_FALSE(next.IsDlgButtonChecked(IDC_RADIO_SRTM1));
    EXPECT_TRUE(next.GetDlgItem(IDC_FETCH)->IsWindowEnabled());
    // 46 to 47 by -122 to -121 is a single one-degree cell. It is there without any new typing, so
    // the restored fields have been planned too.
    EXPECT_EQ(next.m_tileMap->Cells().size(), 1u);
}

// How far round a found town its box reaches is the user's, in the settings file; a value that
// is no radius leaves the half degree.
TEST_F(MapAndKeysTest, ThePlaceRadiusComesFromTheSettings) {
    EXPECT_DOUBLE_EQ(dlg.m_tileMap->PlaceRadius(), platform::kPlaceRadius);
    // The type is spelled out because a list of nested braces gives the loop nothing to deduce it
    // from. Zero and fractions count as radii; a value too large, a negative one, a word, a number
    // with text after it and nan all give 0.5.
    for (const auto& [stored, radius] :
         std::initializer_list<std::pair<const char*, double>>{{"2", 2},
                                                               {"0", 0},
                                                               {"0.25", 0.25},
                                                               {"11", 0.5},
                                                               {"-1", 0.5},
                                                               {"wide", 0.5},
                                                               {"1 degree", 0.5},
                                                               {"nan", 0.5}}) {
        SCOPED_TRACE(stored);
        settings::WriteSetting(settings::kKey, "Place radius", stored);
        // A new dialog for each value, since the setting is picked up when a dialog starts.
        TestDlg next;
        next.Create();
        PumpUntilIdle();
        EXPECT_DOUBLE_EQ(next.m_tileMap->PlaceRadius(), radius);
    }
    // Clears the last value written, so that "nan" does not stay in the settings.
    settings::WriteSetting(settings::kKey, "Place radius", "");
}

} // namespace
