// What each data type's transfer asks of the server: redirects, the cookie file, the proxy.

#include "tests/download/FetchHarness.h"
#include "tests/support/DataTypeNames.h"

using namespace download;
using namespace download_testing;

namespace {

struct RedirectCase {
    DataType type;
    bool followed;
    // GoogleTest finds this by argument-dependent lookup and prints a failing parameter through
    // it; without it the struct would be dumped as raw bytes.
    friend void PrintTo(const RedirectCase& c, std::ostream* out) { *out << c.type; }
};

// FetchTest also serves the plain TEST_F tests, so the parameter interface is mixed in here rather
// than in the fixture.
class RedirectTest : public FetchTest, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectTest, OnlySrtmAndNlcdFollowRedirects) {
    const std::string content = Serve("real.bin", 4000);
    server.SetBehaviour("/moved.bin", "location=" + server.Url("/real.bin"));
    // The job keeps the name moved.bin, so a followed redirect delivers the bytes of real.bin
    // under the job's own name.
    dlg.AddJob(server.Url("/moved.bin"), "moved.bin", GetParam().type);

    dlg.Fetch();

    if (GetParam().followed) {
        EXPECT_EQ(dlg.workers.Seen().at("moved.bin"), content);
        EXPECT_EQ(server.RequestsFor("/real.bin").size(), 1u);
    } else {
        // A refused redirect must leave no trace: nothing handed to the workers, no request for
        // the target, and no file under the job's name.
        EXPECT_TRUE(dlg.workers.Seen().empty());
        EXPECT_TRUE(server.RequestsFor("/real.bin").empty());
        EXPECT_FALSE(std::filesystem::exists("moved.bin"));
    }
}

// GoogleTest puts this text into the test's name, so it must be unique among the cases and hold
// only letters, digits and underscores.
std::string TypeName(const ::testing::TestParamInfo<RedirectCase>& info) {
    return testing_support::DataTypeName(info.param.type);
}

INSTANTIATE_TEST_SUITE_P(PerDataType, RedirectTest,
                         ::testing::Values(RedirectCase{Srtm1, true}, RedirectCase{Ned1, false},
                                           RedirectCase{Ned13, false},
                                           RedirectCase{Nlcd2021, true}),
                         TypeName);

// A redirect away from https is refused for the types that follow redirects: the cookies would
// cross the clear-text hop and anyone on the way could replace the tile.
TEST_F(FetchTest, ARedirectToAnythingButHttpsIsRefused) {
    std::ofstream("cookie", std::ios::binary) << "# Netscape HTTP Cookie File\n";
    dlg.settings.cookiePath = (sandbox.Root() / "cookie").string();
    // Host, port and path are those of a file address on the test server, so only the scheme can
    // be the ground for refusing it.
    const std::string clear = "http://127.0.0.1:" + std::to_string(server.Port()) + "/real.bin";
    server.SetBehaviour("/to-http.zip", "location=" + clear);
    server.SetBehaviour("/to-ftp.zip", "location=ftp://127.0.0.1/real.bin");
    dlg.AddJob(server.Url("/to-http.zip"), "to-http.zip", Srtm1);
    dlg.AddJob(server.Url("/to-ftp.zip"), "to-ftp.zip", Nlcd2021);

    const FetchOutcome outcome = dlg.Fetch();

    // An assertion, not an expectation, because the lines below index both tiles. They come in the
    // order the jobs were added.
    ASSERT_EQ(outcome.tiles.size(), 2u);
    EXPECT_EQ(outcome.tiles[0].outcome, TileOutcome::TransferFailed);
    EXPECT_EQ(outcome.tiles[0].reason,
              "refused a redirect to " + clear + ": only https is followed");
    EXPECT_EQ(outcome.tiles[1].reason,
              "refused a redirect to ftp://127.0.0.1/real.bin: only https is followed");
    // One attempt means that the refusal is final: it is not retried as a passing network failure
    // might be.
    EXPECT_EQ(outcome.tiles[1].attempts, 1);
    EXPECT_TRUE(dlg.workers.Seen().empty());
    EXPECT_FALSE(std::filesystem::exists("to-http.zip"));
}

// The cookie file as a browser export leaves it: one cookie for the test server's host.
const char* const CookieFile = "# Netscape HTTP Cookie File\n"
                               "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tabc123\n";

TEST_F(FetchTest, SrtmSendsTheCookieFileAndNeverWritesIt) {
    std::ofstream("cookie", std::ios::binary) << CookieFile;
    dlg.settings.cookiePath = (sandbox.Root() / "cookie").string();
    Serve("N38W105.SRTMGL1.hgt.zip");
    Serve("USGS_1_n39w105.tif");
    // The server hands out a new cookie; it must not end up in the file.
    server.SetBehaviour("*", "setcookie=fresh=1; Path=/");
    dlg.AddJob(server.Url("/N38W105.SRTMGL1.hgt.zip"), "N38W105.SRTMGL1.hgt.zip", Srtm1);
    dlg.AddJob(server.Url("/USGS_1_n39w105.tif"), "USGS_1_n39w105.tif", Ned1);

    dlg.Fetch();

    // The last two tab-separated fields of the cookie line are name and value, so session and
    // abc123 arrive as "session=abc123".
    EXPECT_EQ(server.RequestsFor("/N38W105.SRTMGL1.hgt.zip").at(0).cookie, "session=abc123");
    // Same host and same cookie path setting, yet no cookie: the data type decides whether the
    // file is used, not the host match alone.
    EXPECT_EQ(server.RequestsFor("/USGS_1_n39w105.tif").at(0).cookie, "");
    EXPECT_EQ(ReadFile("cookie"), CookieFile);
    EXPECT_EQ(dlg.workers.Seen().size(), 2u);
}

TEST_F(FetchTest, SrtmWithoutACookieFileStillDownloadsAndMakesNoFile) {
    // The path is set but nothing is created there, so the transfer meets a missing file.
    dlg.settings.cookiePath = (sandbox.Root() / "cookie").string();
    Serve("N38W105.SRTMGL1.hgt.zip");
    dlg.AddJob(server.Url("/N38W105.SRTMGL1.hgt.zip"), "N38W105.SRTMGL1.hgt.zip", Srtm1);

    dlg.Fetch();

    EXPECT_EQ(dlg.workers.Seen().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists("cookie"));
}

TEST_F(FetchTest, TheProxySettingsInForceWhenATransferIsAddedDecideItsRoute) {
    testing_support::TinyProxy proxy(sandbox.Root() / "proxy");
    for (const char* name : {"a.tif", "b.tif", "c.tif", "d.tif"}) {
        Serve(name);
        dlg.AddJob(server.Url(std::string("/") + name), name, Ned1);
    }
    // Set after the jobs are queued: a job that took its proxy in AddJob would open no tunnel, and
    // the count below would be 0.
    dlg.settings.proxy = ProxyChoice::Use(proxy.Address(), std::to_string(proxy.Port()));
    // The first two go through the proxy; then the user switches it off for the rest.
    int started = 0;
    // Runs during Fetch and changes the settings that later transfers read. Transfers 1 and 2
    // already have their proxy when the second start is reported; 3 and 4 find the default choice,
    // which gives two tunnels for four files.
    dlg.onTransferStarted = [&](const TileJob&) {
        if (++started == 2)
            dlg.settings.proxy = ProxyChoice{};
    };

    dlg.Fetch();

    EXPECT_EQ(dlg.workers.Seen().size(), 4u);
    EXPECT_EQ(proxy.TunnelsTo(server.Port()), 2);
}

TEST_F(FetchTest, WithTheProxyOffNothingGoesThroughIt) {
    testing_support::TinyProxy proxy(sandbox.Root() / "proxy");
    Serve("a.tif");
    dlg.AddJob(server.Url("/a.tif"), "a.tif", Ned1);
    // Address and port are filled in on purpose: the kind alone must decide, so a leftover address
    // must not bring the proxy into use.
    dlg.settings.proxy =
        ProxyChoice{ProxyChoice::Kind::Environment, proxy.Address(), std::to_string(proxy.Port())};

    dlg.Fetch();

    EXPECT_EQ(dlg.workers.Seen().size(), 1u);
    EXPECT_EQ(proxy.TunnelsTo(server.Port()), 0);
}

TEST_F(FetchTest, AProxyThatIsNotThereFailsTheTransfers) {
    // The file is there to be fetched, so a fallback to a direct connection would succeed and show
    // up as a request.
    Serve("a.tif");
    dlg.AddJob(server.Url("/a.tif"), "a.tif", Ned1);
    dlg.settings.proxy = ProxyChoice::Use("127.0.0.1", "1"); // nothing listens there

    dlg.Fetch();

    EXPECT_TRUE(server.Requests().empty());
    ASSERT_EQ(dlg.outcome.tiles.size(), 1u);
    EXPECT_EQ(dlg.outcome.tiles[0].outcome, TileOutcome::TransferFailed);
    EXPECT_EQ(dlg.outcome.tiles[0].reason, "could not connect to the proxy 127.0.0.1:1");
    EXPECT_EQ(dlg.FinalDownload(),
              "No map could be downloaded: could not connect to the proxy 127.0.0.1:1.");
}

// Verification stays on: without the test authority the server's certificate is refused.
TEST_F(FetchTest, AServerCertificateFromAnUnknownAuthorityIsRefused) {
    Serve("a.tif");
    dlg.AddJob(server.Url("/a.tif"), "a.tif", Ned1);
    dlg.settings.caFile.clear();

    dlg.Fetch();

    // The certificate is checked during the TLS handshake, before any HTTP request is sent, so the
    // server has none to record.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(dlg.workers.Seen().empty());
    EXPECT_FALSE(std::filesystem::exists("a.tif"));
    EXPECT_EQ(dlg.outcome.tiles[0].reason, "the server's certificate is not trusted");
}

struct ProxyTextCase {
    const char* ip;
    const char* port;
    const char* expected;
};

TEST(ProxyText, IsTheAddressAColonAndThePortUnchecked) {
    const ProxyTextCase cases[] = {
        {"10.1.2.3", "1080", "10.1.2.3:1080"},
        {"192.168.1.20", "", "192.168.1.20:"},
        {"", "", ":"},
    };
    for (const ProxyTextCase& c : cases) {
        EXPECT_EQ(ProxyText(ProxyChoice::Use(c.ip, c.port)), c.expected);
    }
}

} // namespace
