// The Fetch button from start to end on the headless back end: every product's outputs on disk,
// no download left, the texts exact and the controls back; cancel through the Close button.

#include "tests/integration/FetchScenario.h"
#include "tests/support/DataTypeNames.h"
#include "tests/support/HostProgram.h"

#include "app/KestruneDlg.h"
#include "app/ProductButtons.h"
#include "cache/TileCache.h"
#include "download/SpaceCheck.h"
#include "platform/MessageQueue.h"
#include "platform/TileMap.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace download;
using namespace integration;
using namespace resources;

namespace {

// Room for any box, whatever the disk the tests run on has free: these tests are about the
// fetch, and the space check has its own.
std::optional<std::int64_t> PlentyOfSpace(const std::string&) {
    return std::int64_t{1} << 50;
}

class DialogFetchTest : public ::testing::Test {
protected:
    DialogFetchTest() : tiles(sandbox), previousFreeBytes(SetFreeBytesSource(PlentyOfSpace)) {
        std::filesystem::current_path(sandbox.MakeDirectory("out"));
        platform::SetBackend(&backend);
        backend.SetQuiet(true);
        dlg.Create();
        dlg.m_caFile = tiles.server.CaFile().string();
        tiles.BeEveryProductsSource();
    }
    ~DialogFetchTest() override {
        platform::SetBackend(nullptr);
        SetFreeBytesSource(previousFreeBytes);
    }

    void Type(int id, const std::string& text) {
        dlg.GetDlgItem(id)->UserEditedText(text, 0, 0);
        testing_support::PumpUntilIdle();
    }

    // Types the box, picks the product and presses Fetch; the whole fetch runs inside.
    void Fetch(DataType type, const Box& box) {
        Type(IDC_NORTH, box.north);
        Type(IDC_SOUTH, box.south);
        Type(IDC_WEST, box.west);
        Type(IDC_EAST, box.east);
        dlg.GetDlgItem(ButtonOf(type).radioId)->UserClicked();
        testing_support::PumpUntilIdle();
        ASSERT_EQ(dlg.m_dataType, type);
        dlg.GetDlgItem(IDC_FETCH)->UserClicked();
        EXPECT_FALSE(testing_support::PumpUntilIdle()) << "the fetch let a quit request through";
    }

    void ExpectIdleAgain() {
        EXPECT_FALSE(dlg.FetchRunning());
        EXPECT_TRUE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled());
        EXPECT_TRUE(dlg.GetDlgItem(IDC_SETTINGS)->IsWindowEnabled());
        EXPECT_EQ(dlg.GetDlgItemText(platform::IDCANCEL), "Close");
        EXPECT_TRUE(dlg.m_fetch.m_jobs.empty());
        EXPECT_EQ(dlg.m_fetch.m_multi, nullptr);
        EXPECT_EQ(backend.CurrentCursor(), platform::Cursor::Arrow);
    }

    testing_support::Sandbox sandbox;
    TileServer tiles;
    FreeBytesSource previousFreeBytes;
    platform::HeadlessBackend backend;
    CKestruneDlg dlg;
};

// A request's sources are each product's own: two products of one run come from two servers,
// each asked only for its own tiles.
TEST_F(DialogFetchTest, EachProductOfARequestComesFromItsOwnSource) {
    const TileServer usgs(sandbox, "-usgs");
    const Box box{"40", "39", "-106", "-105"};
    const auto srtm = tiles.Tiles(Srtm1, box);
    const auto ned = usgs.Tiles(Ned1, box);
    tiles.ServeAll(Srtm1, srtm);
    usgs.ServeAll(Ned1, ned);
    const std::filesystem::path bothAuthorities = sandbox.Root() / "both-ca.pem";
    {
        std::ofstream out(bothAuthorities);
        out << std::ifstream(tiles.server.CaFile()).rdbuf()
            << std::ifstream(usgs.server.CaFile()).rdbuf();
    }
    FetchRequest request;
    request.south = box.south;
    request.north = box.north;
    request.west = box.west;
    request.east = box.east;
    request.types = {Srtm1, Ned1};
    request.sources = {{Srtm1, tiles.Source()}, {Ned1, usgs.Source()}};
    request.caFile = bothAuthorities.string();
    request.outputDirectory = sandbox.Root() / "out";

    const FetchResult result = dlg.Fetch(request);
    ASSERT_FALSE(result.refused) << result.refusal;
    ASSERT_EQ(result.outcome.tiles.size(), srtm.size() + ned.size());
    for (const TileResult& tile : result.outcome.tiles) {
        const std::string& source = tile.plan.dataType == Srtm1 ? tiles.Source() : usgs.Source();
        EXPECT_EQ(tile.plan.url.rfind(source, 0), 0u) << tile.plan.url;
        EXPECT_EQ(tile.outcome, TileOutcome::Processed) << tile.plan.code << " " << tile.reason;
        EXPECT_TRUE(std::filesystem::exists(request.outputDirectory / tile.plan.resultPath))
            << tile.plan.resultPath;
    }
    ExpectIdleAgain();
}

struct ProductCase {
    DataType type;
    Box box;
    friend void PrintTo(const ProductCase& c, std::ostream* out) { *out << c.type; }
};

class ProductFetchTest : public DialogFetchTest,
                         public ::testing::WithParamInterface<ProductCase> {};

TEST_P(ProductFetchTest, LeavesEveryTileReadyAndNoDownloadBehind) {
    const ProductCase& c = GetParam();
    const auto planned = tiles.Tiles(c.type, c.box);
    ASSERT_GE(planned.size(), 2u);
    tiles.ServeAll(c.type, planned);

    Fetch(c.type, c.box);

    const int n = static_cast<int>(planned.size());
    for (const planning::PlannedTile& tile : planned) {
        EXPECT_TRUE(std::filesystem::exists(tile.resultPath)) << tile.resultPath;
        if (c.type == Ned1 || c.type == Ned13) {
            const std::filesystem::path folder = tile.resultPath;
            const std::string base = folder.filename().string();
            EXPECT_TRUE(std::filesystem::exists(folder / (base + ".flt"))) << base;
            EXPECT_TRUE(std::filesystem::exists(folder / (base + ".hdr"))) << base;
        }
    }
    EXPECT_TRUE(LeftoverDownloads(".").empty());
    const std::string count = std::to_string(n);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS),
              "Downloaded map " + count + " of " + count + " ...... Download complete.");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROCESS_STATUS),
              "Processed " + count + " maps ...... Processing complete.");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PHASE), "Total MB downloaded = ");
    EXPECT_EQ(dlg.m_downloadProgress->GetPos(), n);
    EXPECT_EQ(dlg.m_processProgress->GetPos(), n);
    EXPECT_TRUE(backend.Boxes().empty());
    ExpectIdleAgain();

    // The same box again: everything is on disk, nothing is asked of the server.
    const std::size_t requests = tiles.server.Requests().size();
    dlg.GetDlgItem(IDC_FETCH)->UserClicked();
    testing_support::PumpUntilIdle();
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS),
              "These " + count + " maps have already been downloaded.");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROCESS_STATUS),
              "Processed 0 maps ...... Processing complete.");
    EXPECT_EQ(tiles.server.Requests().size(), requests);
    ExpectIdleAgain();
}

std::string ProductName(const ::testing::TestParamInfo<ProductCase>& info) {
    return testing_support::DataTypeName(info.param.type);
}

INSTANTIATE_TEST_SUITE_P(EveryProduct, ProductFetchTest,
                         ::testing::Values(ProductCase{Srtm1, {"40", "38", "-106", "-104"}},
                                           ProductCase{Ned1, {"40", "38", "-106", "-104"}},
                                           ProductCase{Ned13, {"40", "39", "-106", "-104"}},
                                           ProductCase{Nlcd2021, {"40", "38", "-106", "-102"}}),
                         ProductName);

// Tiles the server does not have leave the count; a tile the server failed to send stays in it
// and is named as failed.
TEST_F(DialogFetchTest, AbsentTilesLeaveTheCountAndAFailedOneIsNamed) {
    const auto planned = tiles.Tiles(Srtm1, {"40", "38", "-106", "-104"});
    ASSERT_EQ(planned.size(), 4u);
    tiles.Serve(Srtm1, planned[0]);
    tiles.Serve(Srtm1, planned[3]);
    // Ocean tiles answer 404; a broken mirror answers 503 for another.
    tiles.server.SetBehaviour(tiles.PathOf(planned[2]), "status=503");
    std::vector<std::string> retryTexts;
    std::vector<std::chrono::steady_clock::time_point> retryTimes;
    backend.OnStaticTextChanged([&](int id, const std::string& text) {
        if (id == IDC_DOWNLOAD_STATUS && text.rfind("retrying", 0) == 0) {
            retryTexts.push_back(text);
            retryTimes.push_back(std::chrono::steady_clock::now());
        }
    });

    Fetch(Srtm1, {"40", "38", "-106", "-104"});

    // Tried four more times, said on the status line, before it counts as failed.
    ASSERT_FALSE(retryTexts.empty());
    EXPECT_EQ(retryTexts.front(), "retrying " + planned[2].code + " in 1 s (HTTP 503)");

    EXPECT_TRUE(std::filesystem::exists(planned[0].resultPath));
    EXPECT_FALSE(std::filesystem::exists(planned[1].resultPath));
    EXPECT_FALSE(std::filesystem::exists(planned[2].resultPath));
    EXPECT_TRUE(std::filesystem::exists(planned[3].resultPath));
    EXPECT_TRUE(LeftoverDownloads(".").empty());
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS),
              "Downloaded map 2 of 3 ...... 1 map could not be fetched. 1 not on the server.");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROCESS_STATUS),
              "Processed 2 maps ...... Processing complete.");
    const FetchOutcome& outcome = dlg.m_lastOutcome;
    ASSERT_EQ(outcome.tiles.size(), 4u);
    EXPECT_EQ(outcome.tiles[1].outcome, TileOutcome::NotOnServer);
    EXPECT_EQ(outcome.tiles[2].outcome, TileOutcome::TransferFailed);
    EXPECT_EQ(outcome.tiles[2].reason, "HTTP 503 from the server");
    EXPECT_EQ(outcome.tiles[2].attempts, 5);
    // The map shows each tile as it ended, with its reason.
    const struct {
        std::size_t tile;
        platform::CellState state;
        const char* reason;
    } cells[] = {{0, platform::CellState::Done, ""},
                 {1, platform::CellState::NotOnServer, "HTTP 404"},
                 {2, platform::CellState::Failed, "HTTP 503 from the server"},
                 {3, platform::CellState::Done, ""}};
    for (const auto& cell : cells) {
        const platform::MapCell* shown = dlg.m_tileMap->FindCell(planned[cell.tile].code);
        ASSERT_NE(shown, nullptr) << planned[cell.tile].code;
        EXPECT_EQ(shown->state, cell.state) << planned[cell.tile].code;
        EXPECT_EQ(shown->reason, cell.reason) << planned[cell.tile].code;
    }
    // Its time is all five attempts and the waits between them, not the last attempt's: at
    // least from the first retry's text to the last's. A text that repeats the last is no
    // change, so on a fast run the line may show one retry text only: then there is no span.
    if (retryTimes.size() >= 2) {
        EXPECT_GE(outcome.tiles[2].seconds,
                  std::chrono::duration<double>(retryTimes.back() - retryTimes.front()).count());
    }
    // The count line says at once what is on disk now and what the server lacks.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PLAN_SUMMARY),
              "4 tiles, 2 on disk, 1 not on the server, about 10 MB to download");
    EXPECT_EQ(dlg.m_tileMap->FindCell(planned[1].code)->state, platform::CellState::NotOnServer);
    // And so does it when the type comes back to SRTM.
    dlg.GetDlgItem(ButtonOf(Ned1).radioId)->UserClicked();
    dlg.GetDlgItem(ButtonOf(Srtm1).radioId)->UserClicked();
    testing_support::PumpUntilIdle();
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PLAN_SUMMARY),
              "4 tiles, 2 on disk, 1 not on the server, about 10 MB to download");
    EXPECT_EQ(dlg.m_tileMap->FindCell(planned[1].code)->state, platform::CellState::NotOnServer);
    ExpectIdleAgain();
}

// A box of many gigabytes is asked about first; No fetches nothing.
TEST_F(DialogFetchTest, AHugeBoxIsAskedAboutAndNoFetchesNothing) {
    std::string asked;
    backend.OnQuestion([&](const platform::HeadlessBackend::Box& box) {
        asked = box.text;
        return false;
    });

    Fetch(Ned13, {"40", "30", "-110", "-100"});

    EXPECT_EQ(asked, "This box needs about 30.0 GB for 100 tiles. Fetch it?");
    EXPECT_TRUE(tiles.server.Requests().empty());
    ExpectIdleAgain();
}

TEST_F(DialogFetchTest, CancelStopsTheTransfersAndProcessesWhatArrived) {
    const auto planned = tiles.Tiles(Ned1, {"40", "38", "-106", "-104"});
    tiles.ServeAll(Ned1, planned);
    for (std::size_t i = 1; i < planned.size(); ++i)
        tiles.server.SetBehaviour(tiles.PathOf(planned[i]), "truncate=100&stall=60");
    // Cancel once the first tile is in, as the user would with the Cancel button.
    backend.OnStaticTextChanged([&](int id, const std::string& text) {
        if (id == IDC_DOWNLOAD_STATUS && text == "Downloaded map 1 of 4")
            dlg.GetDlgItem(platform::IDCANCEL)->UserClicked();
    });

    Fetch(Ned1, {"40", "38", "-106", "-104"});

    EXPECT_TRUE(std::filesystem::exists(planned[0].resultPath));
    // What arrived of the others waits as each one's .part for the next fetch to resume; no
    // download lies under a tile's own name.
    for (std::size_t i = 1; i < planned.size(); ++i) {
        EXPECT_FALSE(std::filesystem::exists(planned[i].resultPath)) << i;
        EXPECT_FALSE(std::filesystem::exists(planned[i].fileName)) << i;
    }
    for (const std::string& name : LeftoverDownloads("."))
        EXPECT_TRUE(name.size() > 5 && (name.compare(name.size() - 5, 5, ".part") == 0 ||
                                        name.find(".part.validator") != std::string::npos))
            << name;
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS),
              "Downloaded 1 maps before operation was canceled.");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROCESS_STATUS),
              "Processed 1 map before operation was canceled.");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PLAN_SUMMARY).rfind("4 tiles, 1 on disk, about ", 0), 0u)
        << dlg.GetDlgItemText(IDC_PLAN_SUMMARY);
    EXPECT_EQ(dlg.m_tileMap->FindCell(planned[1].code)->reason, "canceled");
    EXPECT_FALSE(dlg.IsModalLoopEnded());
    ExpectIdleAgain();
}

// The chosen folder takes every file of the fetch; the working directory (where the window
// started) gets nothing and stays current.
TEST_F(DialogFetchTest, TheChosenFolderTakesEveryFileAndTheWorkingDirectoryStays) {
    const std::filesystem::path started = std::filesystem::current_path();
    const std::filesystem::path chosen = sandbox.MakeDirectory("chosen");
    backend.SetFolderChoice(chosen.string());
    dlg.GetDlgItem(IDC_SET_DIRECTORY)->UserClicked();
    testing_support::PumpUntilIdle();
    const Box box{"39", "38", "-106", "-104"};
    const auto planned = tiles.Tiles(Srtm1, box);
    ASSERT_EQ(planned.size(), 2u);
    // A tile GDAL reads as SRTM, so that the raster of the box is made; the other answers 404.
    std::filesystem::create_directories(tiles.WwwPath(planned[0]).parent_path());
    fixtures::MakeSrtmArchive(tiles.WwwPath(planned[0]), planned[0].code, 1201);
    dlg.GetDlgItem(IDC_MOSAIC)->UserClicked();
    Type(IDC_MOSAIC_FILE, "box.tif");

    Fetch(Srtm1, box);
    EXPECT_EQ(std::filesystem::current_path(), started);
    EXPECT_TRUE(std::filesystem::is_regular_file(chosen / "box.tif"));
    EXPECT_EQ(dlg.m_madeRaster, (chosen / "box.tif").string());
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROCESS_STATUS),
              "Raster of the box: box.tif (1 tile not on disk left as nodata)");
    EXPECT_TRUE(std::filesystem::is_regular_file(chosen / planned[0].resultPath));
    // The raster is the one .tif there; no download is left.
    EXPECT_EQ(LeftoverDownloads(chosen), std::vector<std::string>{"box.tif"});
    EXPECT_TRUE(std::filesystem::is_empty(started));
    ExpectIdleAgain();
}

// A tile cache that cannot be used leaves the fetch to go around it, and the window says so: in
// the download line after its own text, and in Details beside each tile it could not keep.
TEST_F(DialogFetchTest, SaysWhenTheTileCacheCannotBeUsed) {
    const Box box{"40", "39", "-106", "-104"};
    const auto planned = tiles.Tiles(Ned1, box);
    tiles.ServeAll(Ned1, planned);
    const std::string done = "Downloaded map 2 of 2 ...... Download complete.";

    // Not a folder at all: the cache is not opened.
    const std::filesystem::path file = sandbox.Root() / "not-a-folder";
    std::ofstream(file) << "a file";
    ASSERT_TRUE(settings::WriteSetting(settings::kKey, settings::kCacheFolderName, file.string()));
    Fetch(Ned1, box);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS),
              done + " The tile cache is not used: cannot make the cache folder " + file.string() +
                  ": not a directory.");
    for (const planning::PlannedTile& tile : planned)
        EXPECT_TRUE(std::filesystem::exists(tile.resultPath)) << tile.code;

    // A folder whose entries cannot be locked (each lock is a folder): every tile says why.
    const std::filesystem::path folder = sandbox.Root() / "locked";
    for (const planning::PlannedTile& tile : planned)
        std::filesystem::create_directories(
            folder / "tiles" / (cache::TileCache::KeyName({"ned1", tile.url}) + ".lock"));
    ASSERT_TRUE(
        settings::WriteSetting(settings::kKey, settings::kCacheFolderName, folder.string()));
    std::filesystem::remove_all("NED_1");
    Fetch(Ned1, box);
    const std::string text = dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS);
    EXPECT_EQ(text.rfind(done + " The tile cache could not be used for 2 tiles: "
                                "cannot lock the cache's entry: ",
                         0),
              0u)
        << text;
    ASSERT_EQ(dlg.m_resultRows.size(), 2u);
    for (const platform::ResultRow& row : dlg.m_resultRows)
        EXPECT_EQ(row.reason.rfind("cannot lock the cache's entry: ", 0), 0u) << row.reason;
    for (const planning::PlannedTile& tile : planned)
        EXPECT_TRUE(std::filesystem::exists(tile.resultPath)) << tile.code;
    ExpectIdleAgain();
}

// The window's Close during a fetch is asked about: No lets the fetch run on to its end, Yes
// stops it and then ends the program.
TEST_F(DialogFetchTest, ClosingTheWindowDuringAFetchAsksFirst) {
    const auto planned = tiles.Tiles(Srtm1, {"39", "38", "-106", "-104"});
    ASSERT_EQ(planned.size(), 2u);
    tiles.ServeAll(Srtm1, planned);
    // The second tile is held back until the question has been answered "no" (or its client
    // goes away), so the close always comes while a tile is on its way, however fast the first
    // one ends. The server looks for the file under the machine's own name for it.
    const std::filesystem::path release = sandbox.Root() / "release-second-tile";
    tiles.server.SetBehaviour(tiles.PathOf(planned[1]),
                              "holduntil=" + testing_support::HostPath(release));
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        for (const auto& tile : planned)
            std::filesystem::remove_all(dlg.m_outputDirectory / tile.resultPath);
        // Each pass downloads: the tile cache would give the second its tiles at once.
        std::filesystem::remove_all(sandbox.CacheHome());
        std::filesystem::remove(release);
        std::vector<std::string> asked;
        backend.OnQuestion([&](const platform::HeadlessBackend::Box& box) {
            asked.push_back(box.text);
            if (!yes)
                std::ofstream{release}; // the fetch goes on: the held tile may come
            return yes;
        });
        backend.OnStaticTextChanged([&](int id, const std::string& text) {
            if (id == IDC_DOWNLOAD_STATUS && text == "Downloaded map 1 of 2")
                platform::PostMessage(dlg.GetSafeHwnd(), platform::WM_SYSCOMMAND,
                                      platform::SC_CLOSE);
        });
        Type(IDC_NORTH, "39");
        Type(IDC_SOUTH, "38");
        Type(IDC_WEST, "-106");
        Type(IDC_EAST, "-104");
        dlg.GetDlgItem(IDC_FETCH)->UserClicked();
        const bool quit = testing_support::PumpUntilIdle();
        EXPECT_EQ(asked, std::vector<std::string>{kCloseDuringFetchQuestion});
        EXPECT_EQ(quit, yes);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS),
                  yes ? "Downloaded 1 maps before operation was canceled."
                      : "Downloaded map 2 of 2 ...... Download complete.");
        EXPECT_FALSE(dlg.FetchRunning());
    }
}

TEST_F(DialogFetchTest, TheProxyIsUsedWhenSwitchedOn) {
    testing_support::TinyProxy proxy(sandbox.Root() / "proxy");
    const auto planned = tiles.Tiles(Srtm1, {"39", "38", "-106", "-104"});
    tiles.ServeAll(Srtm1, planned);
    dlg.m_useProxy = true;
    dlg.m_proxyIp = proxy.Address();
    dlg.m_proxyPort = std::to_string(proxy.Port());

    Fetch(Srtm1, {"39", "38", "-106", "-104"});

    EXPECT_EQ(proxy.TunnelsTo(tiles.server.Port()), static_cast<int>(planned.size()));
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS),
              "Downloaded map 2 of 2 ...... Download complete.");
}

} // namespace

namespace {

// The window has no --ca-file: a user behind a TLS-inspecting proxy names the authority in the
// store, and a name that cannot be read stops the fetch before it starts.
TEST_F(DialogFetchTest, TheStoredCertificateAuthorityIsTrustedAndAnUnreadableOneStopsTheFetch) {
    dlg.m_caFile.clear();
    const auto planned = tiles.Tiles(Srtm1, {"39", "38", "-106", "-105"});
    ASSERT_EQ(planned.size(), 1u);
    tiles.Serve(Srtm1, planned[0]);

    settings::WriteSetting(settings::kKey, settings::kCaFileName,
                           (sandbox.Root() / "missing.pem").string());
    Fetch(Srtm1, {"39", "38", "-106", "-105"});
    ASSERT_EQ(backend.Boxes().size(), 1u);
    EXPECT_EQ(backend.Boxes()[0].title, "Kestrune Error");
    EXPECT_NE(backend.Boxes()[0].text.find("missing.pem"), std::string::npos);
    EXPECT_TRUE(tiles.server.Requests().empty());
    ExpectIdleAgain();

    settings::WriteSetting(settings::kKey, settings::kCaFileName, tiles.server.CaFile().string());
    backend.ClearBoxes();
    Fetch(Srtm1, {"39", "38", "-106", "-105"});
    EXPECT_TRUE(backend.Boxes().empty());
    EXPECT_TRUE(std::filesystem::exists(planned[0].resultPath));
    // However short the fetch, it ends showing its megabytes, all of them received.
    const std::string megabytes = dlg.GetDlgItemText(IDC_MEGABYTES);
    const auto of = megabytes.find("  of  ");
    ASSERT_NE(of, std::string::npos) << megabytes;
    EXPECT_EQ(megabytes.substr(0, of), megabytes.substr(of + 6));
    ExpectIdleAgain();
}

} // namespace

namespace {

// The About box runs a loop of its own; a worker that reports while it is open must still be
// counted, or the fetch would wait for that worker for ever.
TEST_F(DialogFetchTest, WorkersThatReportWhileTheAboutBoxIsOpenAreCounted) {
    const auto planned = tiles.Tiles(Srtm1, {"39", "38", "-106", "-104"});
    ASSERT_EQ(planned.size(), 2u);
    tiles.ServeAll(Srtm1, planned);

    std::thread closer;
    backend.OnStaticTextChanged([&](int id, const std::string& text) {
        if (id == IDC_DOWNLOAD_STATUS && text == "Downloaded map 1 of 2")
            platform::PostMessage(dlg.GetSafeHwnd(), platform::WM_SYSCOMMAND, IDM_ABOUTBOX);
    });
    backend.OnDialogShown([&](platform::Dialog& about) {
        // Long enough for the first tile's worker to finish while the box is open.
        closer = std::thread([handle = about.GetSafeHwnd()] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            platform::PostMessage(handle, platform::WM_COMMAND,
                                  platform::MakeCommandParam(platform::IDOK, platform::BN_CLICKED));
        });
    });

    Fetch(Srtm1, {"39", "38", "-106", "-104"});
    closer.join();

    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROCESS_STATUS),
              "Processed 2 maps ...... Processing complete.");
    for (const auto& tile : planned)
        EXPECT_TRUE(std::filesystem::exists(tile.resultPath)) << tile.code;
    ExpectIdleAgain();
}

} // namespace
