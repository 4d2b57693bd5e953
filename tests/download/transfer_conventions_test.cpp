// The conventions users bring from other tools: the proxy and CA environment variables as curl
// reads them, --no-proxy meaning none at all, a failed proxy named as such, the User-Agent.

#include "download/TransferConventions.h"
#include "tests/download/FetchHarness.h"
#include "tests/support/LocalPorts.h"
#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <optional>

using namespace download_testing;

namespace {

// Sets environment variables for one test and puts back what was there.
class ScopedEnvironment {
public:
    // Has to be spelled out: the deleted copy constructor below is a declared constructor too, and
    // suppresses the implicit default one.
    ScopedEnvironment() = default;
    // A copy would put the same variables back a second time, perhaps over values set since.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        // Backwards, because a name may be saved more than once. If https_proxy was "x", SetUp
        // saves "x" and the test then saves ""; undoing the newest first puts back "" and then
        // "x", the value from before the test.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                testing_support::SetEnvironment(it->first, *it->second);
            else
                testing_support::UnsetEnvironment(it->first);
        }
    }
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before the variable is changed, as the pointer from getenv may
        // not survive that. nullopt keeps a variable that was not set apart from one that was
        // empty, so the destructor can unset it again.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        testing_support::SetEnvironment(name, value);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

class ConventionsTest : public FetchTest {
protected:
    // Runs before each test body, so the names listed are saved before a test changes them. They
    // are emptied, not unset, which means the tests also count on an empty variable being treated
    // as none.
    void SetUp() override {
        // Whatever the machine running the tests has set must not decide these.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                                 "NO_PROXY", "CURL_CA_BUNDLE", "SSL_CERT_FILE"})
            environment.Set(name, "");
    }
    // Being a member of the derived fixture, it restores the variables when the test object is
    // destroyed, even after a failed ASSERT has left the body early.
    ScopedEnvironment environment;
};

struct ProxyCase {
    const char* name;
    const char* variable;
    const char* noProxy;
    bool switchedOff; // --no-proxy
    bool tunnelled;
    friend void PrintTo(const ProxyCase& c, std::ostream* out) { *out << c.name; }
};

class EnvironmentProxyTest : public ConventionsTest,
                             public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(EnvironmentProxyTest, DecidesTheRouteAsCurlDoes) {
    const ProxyCase& c = GetParam();
    testing_support::TinyProxy proxy(sandbox.Root() / "proxy");
    environment.Set(c.variable, "http://127.0.0.1:" + std::to_string(proxy.Port()));
    // Set in every case; an empty list exempts no host.
    environment.Set("no_proxy", c.noProxy);
    Serve("a.tif");
    dlg.AddJob(server.Url("/a.tif"), "a.tif", Ned1);
    if (c.switchedOff)
        dlg.settings.proxy = ProxyChoice::Off();

    dlg.Fetch();

    // The tile must arrive by either route, so the count of tunnels below is what tells the cases
    // apart.
    EXPECT_EQ(dlg.workers.Seen().count("a.tif"), 1u);
    EXPECT_EQ(proxy.TunnelsTo(server.Port()), c.tunnelled ? 1 : 0);
}

// The cases without tunnel all set a proxy that works, so a count of 0 means it was passed over,
// not that it failed. The network case also has a blank after the comma and an entry for another
// host before the one that matches.
INSTANTIATE_TEST_SUITE_P(
    EachVariable, EnvironmentProxyTest,
    ::testing::Values(ProxyCase{"LowerCase", "https_proxy", "", false, true},
                      ProxyCase{"UpperCase", "HTTPS_PROXY", "", false, true},
                      ProxyCase{"AllProxy", "all_proxy", "", false, true},
                      ProxyCase{"NoProxyNamesTheHost", "https_proxy", "127.0.0.1", false, false},
                      ProxyCase{"NoProxyNamesItsNetwork", "https_proxy", "example.org, 127.0.0.0/8",
                                false, false},
                      ProxyCase{"NoProxyStar", "https_proxy", "*", false, false},
                      ProxyCase{"SwitchedOff", "https_proxy", "", true, false}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return info.param.name; });

// With --no-proxy a proxy that is not there does not matter; without it, the failure names the
// proxy, not the server.
TEST_F(ConventionsTest, AFailedEnvironmentProxyIsNamedAndNoProxyMeansNone) {
    // Nothing listens on this port, so connecting to the proxy fails at once and no timeout is
    // waited for.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(testing_support::ClosedPort());
    environment.Set("https_proxy", proxy);
    Serve("a.tif");
    Serve("b.tif");
    dlg.AddJob(server.Url("/a.tif"), "a.tif", Ned1);
    dlg.AddJob(server.Url("/b.tif"), "b.tif", Ned1);
    // With retries, a.tif could be tried again after the callback below has switched the proxy
    // off, and would then succeed.
    dlg.settings.retries = 0;
    // a.tif's transfer goes through the proxy; once it is under way, --no-proxy for b.tif.
    dlg.onTransferStarted = [&](const TileJob&) { dlg.settings.proxy = ProxyChoice::Off(); };

    dlg.Fetch();

    ASSERT_EQ(dlg.outcome.tiles.size(), 2u);
    EXPECT_EQ(dlg.outcome.tiles[0].reason, "could not connect to the proxy " + proxy);
    EXPECT_EQ(dlg.outcome.tiles[1].outcome, TileOutcome::Processed);
    // The failed proxy must not lead to a direct attempt behind the user's back.
    EXPECT_TRUE(server.RequestsFor("/a.tif").empty());
}

TEST_F(ConventionsTest, TheEnvironmentsAuthorityIsTrustedWhenNoneIsSet) {
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        Serve(std::string(name) + ".tif");
        dlg.AddJob(server.Url("/" + std::string(name) + ".tif"), std::string(name) + ".tif", Ned1);
    }
    // A CA file in the settings would leave the environment unasked.
    dlg.settings.caFile.clear();
    // The first transfer with CURL_CA_BUNDLE naming the test's authority, the second with
    // SSL_CERT_FILE only.
    environment.Set("CURL_CA_BUNDLE", server.CaFile().string());
    // These calls bypass the saved list of environment, which is sound only because SetUp has
    // already saved both names. The callback also runs when the second transfer starts and then
    // sets the same values again.
    dlg.onTransferStarted = [&](const TileJob&) {
        testing_support::SetEnvironment("CURL_CA_BUNDLE", "");
        testing_support::SetEnvironment("SSL_CERT_FILE", server.CaFile().string());
    };

    dlg.Fetch();

    ASSERT_EQ(dlg.outcome.tiles.size(), 2u);
    for (const TileResult& tile : dlg.outcome.tiles)
        EXPECT_EQ(tile.outcome, TileOutcome::Processed) << tile.plan.code << ": " << tile.reason;
}

TEST_F(ConventionsTest, EveryRequestNamesTheProgram) {
    Serve("a.tif");
    // One 503 forces a second request, so the name is checked on a retry as well as on a first
    // attempt.
    server.SetBehaviour("/a.tif", "status=503&times=1");
    dlg.AddJob(server.Url("/a.tif"), "a.tif", Ned1);
    dlg.settings.userAgent = "Kestrune/9.8.7.6";

    dlg.Fetch();

    const auto requests = server.RequestsFor("/a.tif");
    ASSERT_EQ(requests.size(), 2u); // the retry too
    for (const auto& request : requests)
        EXPECT_EQ(request.userAgent, "Kestrune/9.8.7.6");
}

TEST(NoProxyNames, MatchesAsCurlDoes) {
    struct Case {
        const char* list;
        const char* host;
        bool named;
    };
    const Case cases[] = {
        {"*", "anything.example", true},
        {"example.org", "example.org", true},
        {"example.org", "tiles.example.org", true},
        {".example.org", "tiles.example.org", true},
        {"example.org", "badexample.org", false},
        {"EXAMPLE.org", "Example.ORG", true},
        {"a.test,b.test", "b.test", true},
        {"a.test b.test", "b.test", true},
        {"10.0.0.0/8", "10.1.2.3", true},
        {"10.0.0.0/8", "11.1.2.3", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"::1", "[::1]", true},
        {"", "example.org", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoProxyNames(c.list, c.host), c.named) << c.list << " / " << c.host;
}

} // namespace
