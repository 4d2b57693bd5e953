// What a failed transfer says is safe to show: a server's words and a redirect's target come
// escaped, and a proxy's password is masked wherever the proxy is named.

#include "download/TransferVerdict.h"

#include <gtest/gtest.h>

using namespace download;

namespace {

TEST(VerdictTexts, ServerWordsAreEscapedAndTheProxyPasswordMasked) {
    TransferFacts facts;
    facts.url = "https://tiles.test/a.zip";
    facts.result = CURLE_COULDNT_CONNECT;
    facts.proxy = "user:secret@10.0.0.1:3128";
    EXPECT_EQ(JudgeTransfer(facts).reason, "could not connect to the proxy user:***@10.0.0.1:3128");

    facts.result = CURLE_RECV_ERROR;
    facts.errorText = "Proxy user:secret@10.0.0.1 said \x1b[2Jno";
    EXPECT_EQ(JudgeTransfer(facts).reason, "proxy user:***@10.0.0.1 said \\x1B[2Jno");

    facts = {};
    facts.url = "https://tiles.test/a.zip";
    facts.result = CURLE_UNSUPPORTED_PROTOCOL;
    facts.effectiveUrl = "http://evil.test/\x1b]0;title\x07";
    EXPECT_EQ(JudgeTransfer(facts).reason,
              "refused a redirect to http://evil.test/\\x1B]0;title\\x07: only https is followed");

    facts = {};
    facts.coverageService = true;
    facts.status = 400;
    // ESC is no XML character and is left out by the parser; the one-character CSI is one,
    // and is shown escaped.
    facts.errorBody = "<ows:ExceptionReport><ows:Exception><ows:ExceptionText>bad\x1b[31m \xc2\x9b"
                      "2J</ows:ExceptionText></ows:Exception></ows:ExceptionReport>";
    EXPECT_EQ(JudgeTransfer(facts).reason,
              "the coverage service answered: \"bad[31m \\u009B2J\" (HTTP 400)");
}

} // namespace
