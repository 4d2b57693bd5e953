#include "download/TransferVerdict.h"

#include "platform/ErrorText.h"
#include "platform/PrintableText.h"
#include "postprocess/ServiceException.h"

#include <cerrno>
#include <memory>
#include <optional>

namespace download {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

} // namespace

std::string HostOf(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    char* host = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return url;
    std::string text = host;
    // libcurl allocated this string for the caller, so it is copied first and then released with
    // curl_free.
    curl_free(host);
    return text;
}

namespace {

// Lowers just the first ASCII letter so the text can follow a colon: "Failed to connect" becomes
// "failed to connect", and names further on keep their capitals.
std::string Lowered(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// libcurl's error buffer when it says something, else its text for the code.
std::string CurlWords(const TransferFacts& facts) {
    return Lowered(facts.errorText.empty() ? curl_easy_strerror(facts.result) : facts.errorText);
}

// The errno values of a connection the other side dropped; JudgeFacts asks this just for send and
// receive errors.
bool IsReset(long error) {
    return error == ECONNRESET || error == EPIPE || error == ECONNABORTED;
}

TransferVerdict Failed(std::string reason) {
    return {TileOutcome::TransferFailed, std::move(reason), false};
}

TransferVerdict Transient(std::string reason) {
    return {TileOutcome::TransferFailed, std::move(reason), true};
}

// Statuses a server sends while it is busy or failing for a moment.
bool IsTransientStatus(long status) {
    // Other server errors, such as 501, are not listed and so are final.
    return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 ||
           status == 504;
}

// What libcurl's result says of a transfer; none when the transfer itself went through.
std::optional<TransferVerdict> JudgeCurlResult(const TransferFacts& facts) {
    const bool proxied = !facts.proxy.empty();
    switch (facts.result) {
    case CURLE_OK:
        return std::nullopt;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Failed("the proxy name in " + facts.proxy + " could not be found");
    case CURLE_COULDNT_RESOLVE_HOST:
        return Failed("the server name " + HostOf(facts.url) + " could not be found");
    case CURLE_COULDNT_CONNECT:
        if (proxied)
            return Transient("could not connect to the proxy " + facts.proxy);
        return Transient("could not connect to the server " + HostOf(facts.url));
    case CURLE_UNSUPPORTED_PROTOCOL:
        if (!facts.effectiveUrl.empty() && facts.effectiveUrl != facts.url)
            return Failed("refused a redirect to " + facts.effectiveUrl +
                          ": only https is followed");
        return Failed("refused " + facts.url + ": only https is fetched");
    case CURLE_FILESIZE_EXCEEDED:
        return Failed(facts.overLimitReason);
    case CURLE_PEER_FAILED_VERIFICATION:
        return Failed("the server's certificate is not trusted");
    case CURLE_SSL_CACERT_BADFILE:
        return Failed("the certificate authority file " + facts.caFile + " cannot be used");
    case CURLE_SSL_CONNECT_ERROR:
        return Failed("the secure connection could not be set up: " + CurlWords(facts));
    case CURLE_OPERATION_TIMEDOUT:
        return Transient("no data for " + std::to_string(facts.stallSeconds) + " s");
    case CURLE_PARTIAL_FILE:
        return Transient("the body was cut short");
    case CURLE_GOT_NOTHING:
        return Transient("the server closed the connection without an answer");
    case CURLE_TOO_MANY_REDIRECTS:
        return Failed("too many redirects");
    case CURLE_WRITE_ERROR:
        if (facts.writeError != 0)
            return Failed(platform::ErrorReason(facts.writeError));
        return Failed("the download could not be written");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        if (proxied && facts.connectStatus != 0 && facts.connectStatus != 200)
            return Failed("the proxy " + facts.proxy + " refused the connection (HTTP " +
                          std::to_string(facts.connectStatus) + ")");
        if (IsReset(facts.osError))
            return Transient("the connection was reset");
        return Failed(CurlWords(facts));
    default:
        return Failed(CurlWords(facts));
    }
}

// What the answer of a transfer that went through says: its status, then the file's own
// write and close.
TransferVerdict JudgeAnswer(const TransferFacts& facts) {
    const long status = facts.status;
    if (facts.coverageService && (status < 200 || status > 299)) {
        // A wrong coverage id or subset comes back as a 404 or a 400 with the service's reason.
        const std::string code = "HTTP " + std::to_string(status);
        if (auto text = postprocess::ExceptionTextOf(facts.errorBody))
            return Failed("the coverage service answered: \"" + *text + "\" (" + code + ")");
        return Failed(code + " from the coverage service");
    }
    if (status == 301 || status == 403 || status == 404)
        return {TileOutcome::NotOnServer, "HTTP " + std::to_string(status)};
    if (status < 200 || status > 299) {
        std::string reason = "HTTP " + std::to_string(status) + " from the server";
        return IsTransientStatus(status) ? Transient(std::move(reason)) : Failed(std::move(reason));
    }
    if (facts.writeError != 0)
        return Failed(platform::ErrorReason(facts.writeError));
    if (facts.closeError != 0)
        return Failed(platform::ErrorReason(facts.closeError));
    if (facts.bodyCutShort)
        return Transient("the body was cut short");
    return {};
}

TransferVerdict JudgeFacts(const TransferFacts& facts) {
    if (facts.overLimit)
        return Failed(facts.overLimitReason);
    // The .part is gone, so another attempt asks for the whole file: one of the moment. A part
    // sent when the whole was asked for would only come again.
    if (facts.rangeMismatch && !facts.resumed)
        return Failed("the server sent part of the file when the whole file was asked for");
    if (facts.rangeMismatch && facts.resumeFault == ResumeFault::Overlap)
        return Transient("the server's rest of the file did not repeat the bytes on disk; "
                         "fetching it whole");
    if (facts.rangeMismatch && facts.resumeFault == ResumeFault::PastTotal)
        return Transient("the server's rest of the file ran past the file's size; "
                         "fetching it whole");
    if (facts.rangeMismatch)
        return Transient("the server's rest of the file did not fit the partial download; "
                         "fetching it whole");
    if (auto verdict = JudgeCurlResult(facts))
        return *verdict;
    return JudgeAnswer(facts);
}

} // namespace

// What a user reads: the server's words and a redirect's target escaped, the proxy's password
// never shown (not even where libcurl's own words repeat the proxy).
TransferVerdict JudgeTransfer(const TransferFacts& facts) {
    TransferFacts shown = facts;
    shown.proxy = platform::MaskedProxy(facts.proxy);
    TransferVerdict verdict = JudgeFacts(shown);
    // The unmasked proxy is passed because libcurl's words may repeat it as it was set. The
    // password goes before escaping, which could change the text it is searched for in.
    verdict.reason =
        platform::PrintableText(platform::WithoutProxyPassword(verdict.reason, facts.proxy));
    return verdict;
}

} // namespace download
