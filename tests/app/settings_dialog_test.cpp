#include "app/KestruneDlg.h"
#include "planning/TileSources.h"
#include "platform/MessageQueue.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"
#include "settings/settingsDlg.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace resources;
using testing_support::PumpUntilIdle;

namespace {

std::string Stored(const char* name) {
    return settings::ReadSetting(settings::kKey, name, "");
}

// The main window with stored proxy values; Settings is clicked and the test acts as the
// user of the modal dialog from the back end's hook, inside the dialog's own loop.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBackend(&backend);
        backend.SetQuiet(true);
        settings::WriteSetting(settings::kKey, settings::kDirectoryName, "");
        settings::WriteSetting(settings::kKey, settings::kProxyIpName, "10.1.2.3");
        settings::WriteSetting(settings::kKey, settings::kProxyPortName, "3128");
        settings::WriteSetting(settings::kKey, settings::kUseProxyName, "false");
        main.Create();
    }
    void TearDown() override { platform::SetBackend(nullptr); }

    // Opens Settings; `user` acts on the open dialog and must end it.
    void RunSettings(std::function<void(settingsDlg&)> user) {
        int shown = 0;
        backend.OnDialogShown([&](platform::Dialog& dialog) {
            ++shown;
            ASSERT_EQ(dialog.Template().id, IDD_SETTINGS);
            user(static_cast<settingsDlg&>(dialog));
            PumpUntilIdle();
            if (!dialog.IsModalLoopEnded()) {
                ADD_FAILURE() << "the user's actions must end the dialog";
                dialog.EndDialog(platform::IDCANCEL);
            }
        });
        main.GetDlgItem(IDC_SETTINGS)->UserClicked();
        PumpUntilIdle();
        backend.OnDialogShown(nullptr);
        EXPECT_EQ(shown, 1);
    }
    static void Click(settingsDlg& dlg, int id) {
        dlg.GetDlgItem(id)->UserClicked();
        PumpUntilIdle();
    }
    static bool Enabled(settingsDlg& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled(); }
    static void Edit(settingsDlg& dlg, int id, const std::string& text) {
        dlg.GetDlgItem(id)->UserEditedText(text, 0, 0);
        PumpUntilIdle();
    }

    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
    CKestruneDlg main;
};

TEST_F(SettingsDialogTest, ProxyOffShowsAddressAndPortGreyedAndTheSwitchTogglesThem) {
    RunSettings([](settingsDlg& dlg) {
        EXPECT_FALSE(dlg.IsDlgButtonChecked(IDC_USE_PROXY));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PROXY_ADDRESS), "10.1.2.3");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PROXY_PORT), "3128");
        EXPECT_FALSE(Enabled(dlg, IDC_PROXY_ADDRESS));
        EXPECT_FALSE(Enabled(dlg, IDC_PROXY_PORT));
        Click(dlg, IDC_USE_PROXY);
        EXPECT_TRUE(Enabled(dlg, IDC_PROXY_ADDRESS));
        EXPECT_TRUE(Enabled(dlg, IDC_PROXY_PORT));
        Click(dlg, IDC_USE_PROXY);
        EXPECT_FALSE(Enabled(dlg, IDC_PROXY_ADDRESS));
        EXPECT_FALSE(Enabled(dlg, IDC_PROXY_PORT));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PROXY_ADDRESS), "10.1.2.3");
        Click(dlg, platform::IDCANCEL);
    });
}

TEST_F(SettingsDialogTest, OkStoresAllThreeEveryTimeAndTheWindowUsesThem) {
    struct Case {
        const char* name;
        std::function<void(settingsDlg&)> user;
        bool useProxy;
        const char* ip;
        const char* port;
    };
    const Case cases[] = {
        {"switched on, a host name",
         [](settingsDlg& dlg) {
             Click(dlg, IDC_USE_PROXY);
             Edit(dlg, IDC_PROXY_ADDRESS, "proxy.example.com");
             Edit(dlg, IDC_PROXY_PORT, "3129");
             Click(dlg, platform::IDOK);
         },
         true, "proxy.example.com", "3129"},
        {"switched on, an IPv6 address",
         [](settingsDlg& dlg) {
             Click(dlg, IDC_USE_PROXY);
             Edit(dlg, IDC_PROXY_ADDRESS, "[2001:db8::1]");
             Edit(dlg, IDC_PROXY_PORT, "65535");
             Click(dlg, platform::IDOK);
         },
         true, "[2001:db8::1]", "65535"},
        {"switched off, address and port still taken",
         [](settingsDlg& dlg) {
             Edit(dlg, IDC_PROXY_PORT, "8080");
             Click(dlg, IDC_USE_PROXY);
             Edit(dlg, IDC_PROXY_ADDRESS, "10.0.0.1");
             Click(dlg, IDC_USE_PROXY);
             Click(dlg, platform::IDOK);
         },
         false, "10.0.0.1", "8080"},
        {"unchanged, the Enter key",
         [](settingsDlg& dlg) {
             // Someone else changed the store meanwhile: OK writes the dialog's values again.
             settings::WriteSetting(settings::kKey, settings::kProxyPortName, "1");
             settings::WriteSetting(settings::kKey, settings::kUseProxyName, "true");
             platform::PostMessage(
                 dlg.GetSafeHwnd(), platform::WM_COMMAND,
                 platform::MakeCommandParam(platform::IDOK, platform::BN_CLICKED));
         },
         false, "10.1.2.3", "3128"},
        {"blank address and port",
         [](settingsDlg& dlg) {
             Edit(dlg, IDC_PROXY_ADDRESS, "");
             Edit(dlg, IDC_PROXY_PORT, "");
             Click(dlg, platform::IDOK);
         },
         false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings::WriteSetting(settings::kKey, settings::kProxyIpName, "10.1.2.3");
        settings::WriteSetting(settings::kKey, settings::kProxyPortName, "3128");
        settings::WriteSetting(settings::kKey, settings::kUseProxyName, "false");
        main.m_proxyIp = "10.1.2.3";
        main.m_proxyPort = "3128";
        main.m_useProxy = false;

        RunSettings(c.user);
        EXPECT_EQ(main.m_useProxy, c.useProxy);
        EXPECT_EQ(main.m_proxyIp, c.ip);
        EXPECT_EQ(main.m_proxyPort, c.port);
        EXPECT_EQ(Stored(settings::kUseProxyName), c.useProxy ? "true" : "false");
        EXPECT_EQ(Stored(settings::kProxyIpName), c.ip);
        EXPECT_EQ(Stored(settings::kProxyPortName), c.port);
    }
}

TEST_F(SettingsDialogTest, CancelEscapeAndTheCloseBoxStoreNothing) {
    using platform::PostMessage;
    const std::pair<const char*, std::function<void(settingsDlg&)>> ways[] = {
        {"Cancel", [](settingsDlg& dlg) { Click(dlg, platform::IDCANCEL); }},
        {"Escape",
         [](settingsDlg& dlg) {
             PostMessage(dlg.GetSafeHwnd(), platform::WM_COMMAND,
                         platform::MakeCommandParam(platform::IDCANCEL, platform::BN_CLICKED));
         }},
        {"close box",
         [](settingsDlg& dlg) {
             PostMessage(dlg.GetSafeHwnd(), platform::WM_SYSCOMMAND, platform::SC_CLOSE);
         }},
    };
    for (const auto& [name, dismiss] : ways) {
        SCOPED_TRACE(name);
        RunSettings([&dismiss](settingsDlg& dlg) {
            Click(dlg, IDC_USE_PROXY);
            Edit(dlg, IDC_PROXY_ADDRESS, "1.1.1.1");
            Edit(dlg, IDC_PROXY_PORT, "1");
            dismiss(dlg);
        });
        EXPECT_FALSE(main.m_useProxy);
        EXPECT_EQ(main.m_proxyIp, "10.1.2.3");
        EXPECT_EQ(main.m_proxyPort, "3128");
        EXPECT_EQ(Stored(settings::kUseProxyName), "false");
        EXPECT_EQ(Stored(settings::kProxyIpName), "10.1.2.3");
        EXPECT_EQ(Stored(settings::kProxyPortName), "3128");
    }
}

TEST_F(SettingsDialogTest, AStoredProxyComesBackOnAndEnabledAtTheNextStart) {
    RunSettings([](settingsDlg& dlg) {
        Click(dlg, IDC_USE_PROXY);
        Click(dlg, platform::IDOK);
    });
    CKestruneDlg next;
    next.Create();
    EXPECT_TRUE(next.m_useProxy);
    EXPECT_EQ(next.m_proxyIp, "10.1.2.3");
    EXPECT_EQ(next.m_proxyPort, "3128");
    backend.OnDialogShown([](platform::Dialog& dialog) {
        auto& dlg = static_cast<settingsDlg&>(dialog);
        EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_USE_PROXY));
        EXPECT_TRUE(Enabled(dlg, IDC_PROXY_ADDRESS));
        EXPECT_TRUE(Enabled(dlg, IDC_PROXY_PORT));
        Click(dlg, platform::IDCANCEL);
    });
    next.OnSettings();
    backend.OnDialogShown(nullptr);
}

TEST_F(SettingsDialogTest, SourcesShowWhatIsStoredOrTheDefaults) {
    RunSettings([](settingsDlg& dlg) {
        EXPECT_EQ(dlg.GetDlgItemText(IDC_SRTM_SOURCE), planning::kSrtmSourceDefault);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NLCD_SOURCE), planning::kNlcdSourceDefault);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_COPERNICUS_SOURCE), planning::kCopernicusSourceDefault);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_USGS_SOURCE), planning::kUsgsSourceDefault);
        Click(dlg, platform::IDCANCEL);
    });
    EXPECT_EQ(Stored(planning::kSrtmSourceName), "") << "opening and cancelling stores nothing";

    settings::WriteSetting(settings::kKey, planning::kSrtmSourceName, "https://a.test/srtm/");
    settings::WriteSetting(settings::kKey, planning::kNlcdSourceName, "https://b.test/nlcd/");
    settings::WriteSetting(settings::kKey, planning::kUsgsSourceName, "https://c.test:8443/");
    RunSettings([](settingsDlg& dlg) {
        EXPECT_EQ(dlg.GetDlgItemText(IDC_SRTM_SOURCE), "https://a.test/srtm/");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_NLCD_SOURCE), "https://b.test/nlcd/");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_USGS_SOURCE), "https://c.test:8443/");
        Click(dlg, platform::IDCANCEL);
    });
}

TEST_F(SettingsDialogTest, OkStoresTheSourcesAndTheNextFetchUsesThem) {
    RunSettings([](settingsDlg& dlg) {
        Click(dlg, IDC_USE_PROXY);
        Edit(dlg, IDC_SRTM_SOURCE, "https://mirror.test/file/MorvaleGeoData/");
        Edit(dlg, IDC_NLCD_SOURCE, "https://mirror.test/file/MorvaleGeoData/NLCD2021/");
        Edit(dlg, IDC_USGS_SOURCE, "https://[::1]:8443/Elevation/");
        Click(dlg, platform::IDOK);
    });
    EXPECT_EQ(Stored(settings::kUseProxyName), "true");
    const std::pair<DataType, const char*> expected[] = {
        {Srtm1, "https://mirror.test/file/MorvaleGeoData/"},
        {Nlcd2021, "https://mirror.test/file/MorvaleGeoData/NLCD2021/"},
        {Ned1, "https://[::1]:8443/Elevation/"},
        {Ned13, "https://[::1]:8443/Elevation/"},
    };
    for (auto [type, prefix] : expected) {
        EXPECT_EQ(Stored(planning::SourceSettingName(type)), prefix);
        main.m_dataType = type;
        EXPECT_EQ(main.TileSourcePrefix(), prefix);
    }

    // An empty NLCD source is allowed: there is then none.
    RunSettings([](settingsDlg& dlg) {
        Edit(dlg, IDC_NLCD_SOURCE, "");
        Click(dlg, platform::IDOK);
    });
    EXPECT_EQ(Stored(planning::kNlcdSourceName), "");
    EXPECT_TRUE(backend.Boxes().empty());
}

TEST_F(SettingsDialogTest, AnUnusableSourceIsNamedAndKeepsTheDialogOpenWithNothingStored) {
    struct Case {
        int field;
        const char* settingName;
        const char* text;
    };
    const Case cases[] = {
        {IDC_SRTM_SOURCE, planning::kSrtmSourceName, "http://mirror.test/srtm/"},
        {IDC_SRTM_SOURCE, planning::kSrtmSourceName, ""},
        {IDC_NLCD_SOURCE, planning::kNlcdSourceName, "https://me:secret@mirror.test/nlcd/"},
        {IDC_USGS_SOURCE, planning::kUsgsSourceName, "https://mirror.test/usgs/?x=1"},
        {IDC_USGS_SOURCE, planning::kUsgsSourceName, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settingName) + " = " + c.text);
        backend.ClearBoxes();
        RunSettings([&](settingsDlg& dlg) {
            Click(dlg, IDC_USE_PROXY);
            Edit(dlg, IDC_PROXY_PORT, "8080");
            Edit(dlg, c.field, c.text);
            Click(dlg, platform::IDOK);
            EXPECT_FALSE(dlg.IsModalLoopEnded());
            ASSERT_EQ(backend.Boxes().size(), 1u);
            EXPECT_EQ(backend.Boxes()[0].title, "Kestrune Error");
            // Named as the field in front of the user, who is in Settings already.
            const std::string expected = std::string("The \"") + c.settingName + "\" field " +
                                         (*c.text ? *planning::SourcePrefixProblem(c.text) + "."
                                                  : "is empty. Enter a source.");
            EXPECT_EQ(backend.Boxes()[0].text, expected);
            EXPECT_EQ(backend.Boxes()[0].text.find("Settings"), std::string::npos);
            EXPECT_EQ(backend.Boxes()[0].text.find("secret"), std::string::npos);
            EXPECT_EQ(Stored(settings::kUseProxyName), "false");
            EXPECT_EQ(Stored(settings::kProxyPortName), "3128");
            EXPECT_EQ(Stored(c.settingName), "");

            // Corrected, the same dialog takes everything.
            Edit(dlg, c.field, "https://mirror.test/fixed/");
            Click(dlg, platform::IDOK);
        });
        EXPECT_EQ(backend.Boxes().size(), 1u);
        EXPECT_TRUE(main.m_useProxy);
        EXPECT_EQ(main.m_proxyPort, "8080");
        EXPECT_EQ(Stored(c.settingName), "https://mirror.test/fixed/");
        for (const char* name :
             {planning::kSrtmSourceName, planning::kNlcdSourceName, planning::kUsgsSourceName})
            settings::WriteSetting(settings::kKey, name, "");
        settings::WriteSetting(settings::kKey, settings::kUseProxyName, "false");
        settings::WriteSetting(settings::kKey, settings::kProxyPortName, "3128");
        main.m_useProxy = false;
        main.m_proxyPort = "3128";
    }
}

// Fetch and Settings clicked in quick succession: the second click arrives while the fetch
// runs, and a modal dialog then would hold the transfers up.
class FetchingDlg : public CKestruneDlg {
public:
    void SetFetching(bool fetching) { m_fetchRunning = fetching; }
};

TEST(SettingsDuringFetchTest, AQueuedClickOpensNoDialogWhileAFetchRuns) {
    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
    platform::SetBackend(&backend);
    FetchingDlg dlg;
    dlg.Create();
    int shown = 0;
    backend.OnDialogShown([&](platform::Dialog&) { ++shown; });
    dlg.GetDlgItem(IDC_SETTINGS)->UserClicked();
    dlg.SetFetching(true);
    PumpUntilIdle();
    EXPECT_EQ(shown, 0);
    dlg.SetFetching(false);
    platform::SetBackend(nullptr);
}

} // namespace

namespace {

namespace fs = std::filesystem;

// Each value that no fetch could use is named in a "Kestrune Error" box when OK is pressed; the
// dialog stays open and nothing is stored, until the user cancels.
TEST_F(SettingsDialogTest, UnusableProxyAndCaFileAreRefusedOnOkAndNothingIsStored) {
    const fs::path pem = sandbox.Root() / "company-ca.pem";
    const fs::path notPem = sandbox.Root() / "notes.txt";
    std::ofstream(notPem) << "just some notes\n";
    const fs::path fifo = sandbox.Root() / "ca.fifo";
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
    struct Case {
        const char* name;
        bool proxyOn;
        const char* address;
        const char* port;
        std::string caFile;
        const char* problem; // a part of the message
    };
    const Case cases[] = {
        {"an IPv4 part past 255", true, "300.0.0.1", "3128", "", "not a valid IPv4 address"},
        {"three parts", true, "10.0.1", "3128", "", "not a valid IPv4 address"},
        {"a host name with a space", true, "proxy example.com", "3128", "", "not a host name"},
        {"a host label ending in a hyphen", true, "proxy-.example.com", "3128", "",
         "not a host name"},
        {"IPv6 without its closing bracket", true, "[2001:db8::1", "3128", "",
         "not a valid IPv6 address"},
        {"switched on with no address", true, "", "3128", "", "Enter the proxy server's address"},
        {"switched off, a bad address is still refused", false, "300.0.0.1", "", "",
         "not a valid IPv4 address"},
        {"a port with letters", true, "10.0.0.1", "99999x", "", "from 1 to 65535"},
        {"port 0", true, "10.0.0.1", "0", "", "from 1 to 65535"},
        {"port 65536", true, "10.0.0.1", "65536", "", "from 1 to 65535"},
        {"switched on with no port", true, "10.0.0.1", "", "", "from 1 to 65535"},
        {"a CA file that is not there", false, "", "", pem.string() + ".gone",
         "cannot be read: No such file or directory"},
        {"a CA file that is a folder", false, "", "", sandbox.Root().string(), "is a folder"},
        {"a CA file without a certificate", false, "", "", notPem.string(),
         "holds no PEM certificate"},
    // Opening a FIFO for reading would wait for a writer for ever.
#ifndef _WIN32 // Windows has no FIFO in its file system
        {"a CA file that is a FIFO", false, "", "", fifo.string(), "is not a regular file"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string storedBefore = Stored(settings::kProxyIpName) + "|" +
                                         Stored(settings::kProxyPortName) + "|" +
                                         Stored(settings::kCaFileName);
        backend.ClearBoxes();
        bool stayedOpen = false;
        RunSettings([&](settingsDlg& dlg) {
            if (c.proxyOn)
                Click(dlg, IDC_USE_PROXY);
            Edit(dlg, IDC_PROXY_ADDRESS, c.address);
            Edit(dlg, IDC_PROXY_PORT, c.port);
            Edit(dlg, IDC_CA_FILE, c.caFile);
            Click(dlg, platform::IDOK);
            stayedOpen = !dlg.IsModalLoopEnded();
            Click(dlg, platform::IDCANCEL);
        });
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(backend.Boxes().size(), 1u);
        EXPECT_EQ(backend.Boxes()[0].title, "Kestrune Error");
        EXPECT_NE(backend.Boxes()[0].text.find(c.problem), std::string::npos)
            << backend.Boxes()[0].text;
        EXPECT_EQ(Stored(settings::kProxyIpName) + "|" + Stored(settings::kProxyPortName) + "|" +
                      Stored(settings::kCaFileName),
                  storedBefore);
    }
}

TEST_F(SettingsDialogTest, AChosenPemFileIsStoredAsTheCaFileAndEmptyMeansTheSystemsOnly) {
    const fs::path pem = sandbox.Root() / "company-ca.pem";
    std::ofstream(pem) << "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    backend.SetFileChoice(pem.string());
    RunSettings([&](settingsDlg& dlg) {
        Click(dlg, IDC_CA_BROWSE);
        EXPECT_EQ(backend.LastBrowseTitle(), "Choose a CA file");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_CA_FILE), pem.string());
        Click(dlg, platform::IDOK);
    });
    EXPECT_EQ(Stored(settings::kCaFileName), pem.string());
    EXPECT_TRUE(backend.Boxes().empty());

    // The next time it is shown, and cleared it goes back to the system's authorities.
    RunSettings([&](settingsDlg& dlg) {
        EXPECT_EQ(dlg.GetDlgItemText(IDC_CA_FILE), pem.string());
        Edit(dlg, IDC_CA_FILE, "");
        Click(dlg, platform::IDOK);
    });
    EXPECT_EQ(Stored(settings::kCaFileName), "");
}

// How the raster of the box resamples coarser tiles: bilinear until chosen, then as chosen.
TEST_F(SettingsDialogTest, TheRasterOfTheBoxResamplesAsChosen) {
    RunSettings([&](settingsDlg& dlg) {
        EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_RESAMPLING_BILINEAR));
        EXPECT_FALSE(dlg.IsDlgButtonChecked(IDC_RESAMPLING_NEAREST));
        Click(dlg, IDC_RESAMPLING_CUBIC);
        Click(dlg, platform::IDOK);
    });
    EXPECT_EQ(Stored(settings::kMosaicResamplingName), "cubic");
    RunSettings([&](settingsDlg& dlg) {
        EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_RESAMPLING_CUBIC));
        EXPECT_FALSE(dlg.IsDlgButtonChecked(IDC_RESAMPLING_BILINEAR));
        Click(dlg, IDC_RESAMPLING_NEAREST);
        Click(dlg, platform::IDCANCEL);
    });
    EXPECT_EQ(Stored(settings::kMosaicResamplingName), "cubic");
}

// The raster of the box's grid, heights and voids: kept as typed and chosen, shown again;
// cells that are no size are refused where they were typed, and nothing is kept.
TEST_F(SettingsDialogTest, TheRasterOfTheBoxsGridHeightsAndVoidsAreKept) {
    RunSettings([&](settingsDlg& dlg) {
        EXPECT_EQ(dlg.GetDlgItemText(IDC_MOSAIC_CRS), "");
        EXPECT_FALSE(dlg.IsDlgButtonChecked(IDC_MOSAIC_ELLIPSOIDAL));
        Edit(dlg, IDC_MOSAIC_CRS, "EPSG:32613");
        Edit(dlg, IDC_MOSAIC_CELLS, "30,-2");
        Click(dlg, IDC_MOSAIC_ELLIPSOIDAL);
        Click(dlg, IDC_MOSAIC_FILL_VOIDS);
        Click(dlg, platform::IDOK);
        ASSERT_EQ(backend.Boxes().size(), 1u);
        EXPECT_NE(backend.Boxes()[0].text.find("\"Cells\""), std::string::npos);
        Edit(dlg, IDC_MOSAIC_CELLS, "30");
        Click(dlg, platform::IDOK);
    });
    EXPECT_EQ(Stored(settings::kMosaicCrsName), "EPSG:32613");
    EXPECT_EQ(Stored(settings::kMosaicCellsName), "30");
    EXPECT_EQ(Stored(settings::kMosaicHeightsName), "ellipsoidal");
    EXPECT_EQ(Stored(settings::kMosaicFillVoidsName), "true");
    RunSettings([&](settingsDlg& dlg) {
        EXPECT_EQ(dlg.GetDlgItemText(IDC_MOSAIC_CRS), "EPSG:32613");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_MOSAIC_CELLS), "30");
        EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_MOSAIC_ELLIPSOIDAL));
        EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_MOSAIC_FILL_VOIDS));
        Click(dlg, platform::IDCANCEL);
    });
}

// Edges on whole cells and another raster's grid, as the command line's --tap and --like: kept
// and shown again, and refused where they cannot go together, the dialog staying open.
TEST_F(SettingsDialogTest, EdgesOnWholeCellsAndAnotherRastersGridAreKept) {
    const std::string grid = (sandbox.Root() / "grid.tif").string();
    RunSettings([&](settingsDlg& dlg) {
        EXPECT_FALSE(dlg.IsDlgButtonChecked(IDC_MOSAIC_ALIGNED));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_MOSAIC_LIKE), "");
        Click(dlg, IDC_MOSAIC_ALIGNED);
        Click(dlg, platform::IDOK);
        ASSERT_EQ(backend.Boxes().size(), 1u) << "edges on whole cells of no cells";
        EXPECT_NE(backend.Boxes()[0].text.find("\"Cells\""), std::string::npos);
        Edit(dlg, IDC_MOSAIC_CELLS, "30");
        backend.SetFileChoice(grid);
        Click(dlg, IDC_MOSAIC_LIKE_BROWSE);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_MOSAIC_LIKE), grid);
        Click(dlg, platform::IDOK);
        ASSERT_EQ(backend.Boxes().size(), 2u) << "another raster's grid and cells of its own";
        EXPECT_NE(backend.Boxes()[1].text.find("\"Same grid as\""), std::string::npos);
        EXPECT_FALSE(dlg.IsModalLoopEnded());
        Edit(dlg, IDC_MOSAIC_CELLS, "");
        Click(dlg, IDC_MOSAIC_ALIGNED);
        Click(dlg, platform::IDOK);
    });
    EXPECT_EQ(backend.Boxes().size(), 2u);
    EXPECT_EQ(Stored(settings::kMosaicLikeName), grid);
    EXPECT_EQ(Stored(settings::kMosaicAlignedName), "false");
    EXPECT_EQ(main.StoredRasterSettings().grid.like, grid);

    RunSettings([&](settingsDlg& dlg) {
        EXPECT_EQ(dlg.GetDlgItemText(IDC_MOSAIC_LIKE), grid);
        Edit(dlg, IDC_MOSAIC_LIKE, "");
        Edit(dlg, IDC_MOSAIC_CELLS, "100");
        Click(dlg, IDC_MOSAIC_ALIGNED);
        Click(dlg, platform::IDOK);
    });
    EXPECT_EQ(Stored(settings::kMosaicAlignedName), "true");
    const mosaic::RasterSettings raster = main.StoredRasterSettings();
    EXPECT_TRUE(raster.grid.aligned);
    EXPECT_EQ(raster.grid.resolutionX, 100);
    EXPECT_TRUE(raster.grid.like.empty());
    RunSettings([&](settingsDlg& dlg) {
        EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_MOSAIC_ALIGNED));
        Click(dlg, platform::IDCANCEL);
    });
}

} // namespace

namespace {

// The tile cache's row: the folder (the default until another is typed), what it holds, Empty
// after a question, and a cap that is no size refused where it was typed.
TEST_F(SettingsDialogTest, TheCacheRowShowsWhatTheCacheHoldsAndEmptiesItWhenAsked) {
    const std::filesystem::path folder = sandbox.CacheHome() / "kestrune";
    {
        std::string problem;
        auto store = cache::TileCache::Open({folder, 0, 30, cache::LinkMode::Copy}, problem);
        ASSERT_TRUE(store) << problem;
        std::ofstream(sandbox.Root() / "tile.tif") << std::string(1500, 't');
        cache::CacheClaim claim = store->Claim({"cop30", "https://127.0.0.1/a.tif"});
        ASSERT_EQ(
            claim.Stage((sandbox.Root() / "tile.tif").string(), cache::Use::Kept, {"\"a\"", ""}),
            std::nullopt);
        ASSERT_EQ(claim.Publish(), std::nullopt);
    }
    backend.OnQuestion([](const platform::HeadlessBackend::Box& box) {
        return box.text.find("Remove every tile of the cache") != std::string::npos;
    });
    RunSettings([&](settingsDlg& dlg) {
        EXPECT_EQ(dlg.GetDlgItemText(IDC_CACHE_FOLDER), folder.string());
        EXPECT_EQ(
            dlg.GetDlgItemText(IDC_CACHE_SIZE).rfind("Tile cache: 1 tile, 2 kB of at most ", 0), 0u)
            << dlg.GetDlgItemText(IDC_CACHE_SIZE);
        Click(dlg, IDC_CACHE_EMPTY);
        EXPECT_EQ(
            dlg.GetDlgItemText(IDC_CACHE_SIZE).rfind("Tile cache: 0 tiles, 0 bytes of at most ", 0),
            0u)
            << dlg.GetDlgItemText(IDC_CACHE_SIZE);
        Edit(dlg, IDC_CACHE_CAP, "lots");
        Click(dlg, platform::IDOK);
        EXPECT_FALSE(dlg.IsModalLoopEnded());
        ASSERT_FALSE(backend.Boxes().empty());
        EXPECT_EQ(backend.Boxes().back().title, "Kestrune Error");
        Edit(dlg, IDC_CACHE_CAP, "5G");
        Click(dlg, platform::IDOK);
    });
    EXPECT_EQ(Stored(settings::kCacheSizeName), "5G");
    EXPECT_EQ(Stored(settings::kCacheFolderName), ""); // still the default, wherever that is
}

} // namespace
