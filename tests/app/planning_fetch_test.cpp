#include "app/FetchSettings.h"
#include "app/KestruneDlg.h"
#include "planning/TileSources.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace download;
using namespace resources;
using testing_support::PumpUntilIdle;

namespace {

constexpr int kLockedDuringFetch[] = {IDC_FETCH,      IDC_SET_DIRECTORY, IDC_RADIO_SRTM1,
                                      IDC_RADIO_NED1, IDC_RADIO_NED13,   IDC_RADIO_NLCD2021,
                                      IDC_SETTINGS};

class PlanningFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBackend(&backend);
        backend.SetQuiet(true);
        dlg.Create();
        backend.OnStaticTextChanged([this](int id, const std::string& text) {
            if (id == IDC_DOWNLOAD_STATUS)
                downloadStatus.push_back(text);
        });
    }
    void TearDown() override { platform::SetBackend(nullptr); }

    void Box(const char* north, const char* south, const char* west, const char* east) {
        dlg.GetDlgItem(IDC_NORTH)->SetWindowText(north);
        dlg.GetDlgItem(IDC_SOUTH)->SetWindowText(south);
        dlg.GetDlgItem(IDC_WEST)->SetWindowText(west);
        dlg.GetDlgItem(IDC_EAST)->SetWindowText(east);
        PumpUntilIdle();
    }
    void Choose(int radioId) {
        dlg.GetDlgItem(radioId)->UserClicked();
        PumpUntilIdle();
    }
    bool Plan() {
        dlg.StartFetchState();
        downloadStatus.clear();
        return dlg.PlanFetch();
    }
    void ExpectIdleControls() {
        for (int id : kLockedDuringFetch)
            EXPECT_TRUE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
        EXPECT_EQ(dlg.GetDlgItemText(platform::IDCANCEL), "Close");
        EXPECT_FALSE(dlg.FetchRunning());
    }
    std::vector<std::string> JobUrls() const {
        std::vector<std::string> urls;
        for (const TileJob& job : dlg.m_fetch.m_jobs)
            urls.push_back(job.plan.url);
        return urls;
    }

    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
    CKestruneDlg dlg;
    std::vector<std::string> downloadStatus;
};

TEST_F(PlanningFetchTest, RejectedBoxShowsItsMessageAndChangesNothing) {
    Box("40", "41", "-106", "-104");
    dlg.SetDlgItemText(IDC_DOWNLOAD_STATUS, "Downloaded map 3 of 3 ...... Download complete.");
    dlg.SetDlgItemText(IDC_PHASE, "Total MB downloaded = ");
    dlg.OnFetch();
    ASSERT_EQ(backend.Boxes().size(), 1u);
    EXPECT_EQ(backend.Boxes()[0].title, "Kestrune Error");
    EXPECT_EQ(backend.Boxes()[0].text,
              "The latitude north value must be larger than the south value.");
    ExpectIdleControls();
    EXPECT_TRUE(dlg.m_fetch.m_jobs.empty());
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS), ""); // cleared before validation
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PHASE), "Total MB downloaded = ");
}

TEST_F(PlanningFetchTest, NedPlanLocksTheControlsAndListsJobsUnderTheStoredSource) {
    settings::WriteSetting(settings::kKey, planning::kUsgsSourceName, "https://127.0.0.1:8443/e/");
    Box("40", "38", "-106", "-104");
    Choose(IDC_RADIO_NED1);
    ASSERT_TRUE(Plan());
    EXPECT_TRUE(backend.Boxes().empty());
    for (int id : kLockedDuringFetch)
        EXPECT_FALSE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;
    EXPECT_EQ(dlg.GetDlgItemText(platform::IDCANCEL), "Cancel");
    for (int id : {IDC_NORTH, IDC_SOUTH, IDC_WEST, IDC_EAST})
        EXPECT_TRUE(dlg.GetDlgItem(id)->IsWindowEnabled()) << id;

    EXPECT_EQ(JobUrls(), (std::vector<std::string>{
                             "https://127.0.0.1:8443/e/1/TIFF/current/n39w106/USGS_1_n39w106.tif",
                             "https://127.0.0.1:8443/e/1/TIFF/current/n40w106/USGS_1_n40w106.tif",
                             "https://127.0.0.1:8443/e/1/TIFF/current/n39w105/USGS_1_n39w105.tif",
                             "https://127.0.0.1:8443/e/1/TIFF/current/n40w105/USGS_1_n40w105.tif",
                         }));
    const TileJob& first = dlg.m_fetch.m_jobs.front();
    EXPECT_EQ(first.plan.fileName, "USGS_1_n39w106.tif");
    EXPECT_EQ(first.plan.dataType, Ned1);
    EXPECT_EQ(first.transfer.bytesExpected, 35'000'000);
    EXPECT_EQ(dlg.m_fetch.m_mapsToFetch, 4);
    EXPECT_EQ(dlg.m_fetch.m_mapsExisting, 0);

    EXPECT_EQ(dlg.m_downloadProgress->RangeHigh(), 4);
    EXPECT_EQ(dlg.m_processProgress->RangeHigh(), 4);
    EXPECT_EQ(dlg.m_downloadProgress->Step(), 1);
    EXPECT_EQ(dlg.m_processProgress->Step(), 1);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PHASE), "Determining required files...");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS), "Begining download of 4 maps");

    // An edit while the fetch runs still reaches its member but unlocks nothing and keeps the
    // progress display.
    dlg.GetDlgItem(IDC_NORTH)->SetWindowText("41");
    PumpUntilIdle();
    EXPECT_EQ(dlg.m_north, "41");
    EXPECT_FALSE(dlg.GetDlgItem(IDC_SETTINGS)->IsWindowEnabled());
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS), "Begining download of 4 maps");

    dlg.EndFetchAfterPlan();
    ExpectIdleControls();
}

TEST_F(PlanningFetchTest, TilesOnDiskAreSkippedCountedAndCountedDown) {
    sandbox.MakeTileOnDisk("SRTM/S01W001.hgt");
    sandbox.MakeTileOnDisk("SRTM/N00E000.hgt");
    Box("1.2", "-1.5", "-0.5", "0.5");
    ASSERT_TRUE(Plan());
    EXPECT_EQ(dlg.m_fetch.m_mapsExisting, 2);
    EXPECT_EQ(dlg.m_fetch.m_mapsToFetch, 6);
    ASSERT_EQ(dlg.m_fetch.m_jobs.size(), 6u);
    EXPECT_EQ(dlg.m_fetch.m_jobs[0].plan.fileName, "S02W001.SRTMGL1.hgt.zip");
    EXPECT_EQ(dlg.m_fetch.m_jobs[1].plan.fileName, "N00W001.SRTMGL1.hgt.zip");
    EXPECT_EQ(dlg.m_fetch.m_jobs[0].plan.url,
              std::string(planning::kSrtmSourceDefault) + "S02W001.SRTMGL1.hgt.zip");
    EXPECT_EQ(downloadStatus, (std::vector<std::string>{"Begining download of 8 maps",
                                                        "Begining download of 7 maps",
                                                        "Begining download of 6 maps"}));
}

TEST_F(PlanningFetchTest, EveryTileOnDiskLeavesNoJobAndTheSingularText) {
    sandbox.MakeTileOnDisk("NED_13/USGS_13_n39w105");
    Box("39", "38", "-105", "-104");
    Choose(IDC_RADIO_NED13);
    ASSERT_TRUE(Plan());
    EXPECT_TRUE(dlg.m_fetch.m_jobs.empty());
    EXPECT_EQ(dlg.m_fetch.m_mapsToFetch, 0);
    EXPECT_EQ(dlg.m_fetch.m_mapsExisting, 1);
    EXPECT_EQ(downloadStatus, (std::vector<std::string>{"Begining download of 1 map",
                                                        "Begining download of 0 map"}));
}

TEST_F(PlanningFetchTest, NlcdFromAnUnusableServiceEndsBeforeAnyControlIsLocked) {
    settings::WriteSetting(settings::kKey, planning::kNlcdSourceName, "https://m.test/wcs#x");
    Box("40.5", "37.2", "-105.5", "-101.1");
    Choose(IDC_RADIO_NLCD2021);
    dlg.OnFetch();
    ASSERT_EQ(backend.Boxes().size(), 1u);
    EXPECT_EQ(backend.Boxes()[0].title, "Kestrune Error");
    EXPECT_EQ(backend.Boxes()[0].text, "The \"NLCD source\" setting must not hold a fragment (#). "
                                       "Correct it in Settings.");
    ExpectIdleControls();
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PHASE), "");
}

TEST_F(PlanningFetchTest, InvalidStoredSourceIsNamedAndTheRequestsSourceWins) {
    settings::WriteSetting(settings::kKey, planning::kSrtmSourceName, "http://mirror.example/");
    Box("39", "38", "-105", "-104");
    EXPECT_FALSE(Plan());
    ASSERT_EQ(backend.Boxes().size(), 1u);
    EXPECT_EQ(backend.Boxes()[0].text,
              "The \"SRTM source\" setting must begin with https://. Correct it in Settings.");
    ExpectIdleControls();

    dlg.m_fetchSources[Srtm1] = "https://127.0.0.1:9/s/";
    ASSERT_TRUE(Plan());
    ASSERT_EQ(dlg.m_fetch.m_jobs.size(), 1u);
    EXPECT_EQ(dlg.m_fetch.m_jobs[0].plan.url, "https://127.0.0.1:9/s/N38W105.SRTMGL1.hgt.zip");
}

TEST_F(PlanningFetchTest, SourceIsReadWhenEachFetchStarts) {
    Box("41", "40.5", "-99", "-98.5");
    Choose(IDC_RADIO_NLCD2021);
    std::vector<std::string> urls;
    dlg.m_onTilePlanned = [&](const planning::PlannedTile& tile, bool) {
        urls.push_back(tile.url);
    };
    for (const char* source :
         {"https://127.0.0.1:9/file/MorvaleGeoData/NLCD2021/", "https://127.0.0.1:9/other/"}) {
        settings::WriteSetting(settings::kKey, planning::kNlcdSourceName, source);
        ASSERT_TRUE(Plan());
        dlg.EndFetchAfterPlan();
        ExpectIdleControls();
        dlg.m_fetch.m_jobs.clear();
    }
    EXPECT_TRUE(backend.Boxes().empty());
    EXPECT_EQ(urls, (std::vector<std::string>{
                        "https://127.0.0.1:9/file/MorvaleGeoData/NLCD2021/NLCD2021_N39W99.ZIP",
                        "https://127.0.0.1:9/other/NLCD2021_N39W99.ZIP"}));
}

TEST_F(PlanningFetchTest, ObserverSeesEveryTileInPlanOrderWithItsPresence) {
    sandbox.MakeTileOnDisk("NLCD_2021/NLCD2021_N39W105");
    settings::WriteSetting(settings::kKey, planning::kNlcdSourceName, "https://m.example/");
    Box("40.5", "37.2", "-105.5", "-101.1");
    Choose(IDC_RADIO_NLCD2021);
    std::vector<std::string> seen;
    dlg.m_onTilePlanned = [&](const planning::PlannedTile& tile, bool present) {
        seen.push_back(tile.code + (present ? " present" : ""));
    };
    ASSERT_TRUE(Plan());
    EXPECT_EQ(seen, (std::vector<std::string>{"N36W108", "N39W108", "N36W105", "N39W105 present",
                                              "N36W102", "N39W102"}));
    EXPECT_EQ(dlg.m_fetch.m_jobs.size(), 5u);
    EXPECT_EQ(dlg.m_fetch.m_jobs[0].transfer.bytesExpected, 30'000'000);
}

} // namespace

namespace {

// A request says what one fetch takes; what the window keeps (its stored proxy, its chosen
// product's list) is not rewritten by it, and the window's own fetch is a request of its fields.
TEST_F(PlanningFetchTest, ARequestLeavesTheStoredChoicesAsTheyWere) {
    dlg.m_useProxy = false;
    dlg.m_proxyIp = "10.1.2.3";
    dlg.m_proxyPort = "3128";
    FetchRequest request;
    request.south = "38", request.north = "39", request.west = "-105", request.east = "-104";
    request.types = {Ned1, Srtm1};
    request.proxy = ProxyChoice::Use("127.0.0.1", "8080");
    request.planOnly = true;
    const FetchResult result = dlg.Fetch(request);
    ASSERT_FALSE(result.refused) << result.refusal;
    EXPECT_EQ(result.planned.size(), 2u) << "one tile of each product";
    EXPECT_FALSE(dlg.m_useProxy);
    EXPECT_EQ(dlg.m_proxyIp, "10.1.2.3");
    EXPECT_EQ(TransferSettingsOf(dlg).proxy, ProxyChoice::Use("127.0.0.1", "8080"));

    const FetchRequest own = dlg.RequestFromControls();
    EXPECT_EQ(own.north, "39");
    EXPECT_EQ(own.types, std::vector<DataType>{Ned1}) << "the window fetches its chosen product";
}

} // namespace
