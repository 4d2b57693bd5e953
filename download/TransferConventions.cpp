/*
 * Decides, for a request's URL and the transfer settings, which proxy and which certificate
 * authorities apply, and puts the result on a curl handle with the User-Agent and the verbose log.
 * SetConventionOptions is where these choices meet: it asks the Effective functions for each
 * value, and they weigh the settings against environment variables and, for the proxy, the
 * system's own answer. DescribeConventions later supplies the same facts for a failure's text. No
 * state is kept between calls, so a changed setting or variable counts from the next call on.
 */
#include "download/TransferConventions.h"

#include "platform/CertificateStore.h"
#include "platform/NetworkAddress.h"
#include "platform/PrintableText.h"
#include "platform/SystemProxy.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace download {

namespace {

// The order of the names is their priority. A variable set to an empty value counts as unset, so
// the search goes on to the next name. The pointer returned belongs to the environment and must
// not be freed.
const char* Environment(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const char* value = std::getenv(name); value && *value)
            return value;
    return nullptr;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

bool InIpv4Network(const std::string& host, std::string_view network) {
    const std::size_t slash = network.find('/');
    if (slash == std::string_view::npos)
        return false;
    const std::optional<std::uint32_t> address = platform::Ipv4Address(host);
    const std::optional<std::uint32_t> base =
        platform::Ipv4Address(std::string(network.substr(0, slash)));
    if (!address || !base)
        return false;
    char* end = nullptr;
    const std::string bitsText(network.substr(slash + 1));
    const long bits = std::strtol(bitsText.c_str(), &end, 10);
    if (end == bitsText.c_str() || *end != '\0' || bits < 0 || bits > 32)
        return false;
    // /8 shifts by 24 and gives 0xFF000000. /0 is handled apart because shifting a 32-bit value by
    // 32 is undefined.
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (*address & mask) == (*base & mask);
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

// One line of -v's log on standard error.
void Log(const char* mark, std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    // What a server sent may hold control characters: shown escaped, never run by the terminal.
    std::fprintf(stderr, "%s %s\n", mark, platform::PrintableText(text).c_str());
}

// libcurl's debug callback under -v: the requests (the first line of each, with the whole URL),
// each response's status line and where a redirect points; the rest of curl's chatter is left
// out.
int LogExchange(CURL* handle, curl_infotype type, char* data, std::size_t size, void*) {
    const std::string_view text(data, size);
    const std::string_view firstLine = text.substr(0, text.find('\n'));
    if (type == CURLINFO_HEADER_OUT) {
        const std::string_view method = firstLine.substr(0, firstLine.find(' '));
        // A CONNECT line names the host and port the proxy is asked to reach, so it is logged as
        // sent; for other methods the effective URL replaces the bare path.
        if (method == "CONNECT") {
            Log(">", firstLine);
            return 0;
        }
        const char* url = nullptr;
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
        Log(">", std::string(method) + " " + (url ? url : ""));
    } else if (type == CURLINFO_HEADER_IN) {
        if (firstLine.rfind("HTTP/", 0) == 0)
            Log("<", firstLine);
        else if (Lowered(firstLine.substr(0, 9)) == "location:")
            Log("<", "redirected to " + std::string(Trimmed(firstLine.substr(9))));
    }
    return 0;
}

} // namespace

bool NoProxyNames(const std::string& list, const std::string& host) {
    std::string name = Lowered(host);
    // An IPv6 host in a URL stands in brackets, while list entries are compared without them:
    // "[::1]" becomes "::1".
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find_first_of(", \t", start);
        if (end == std::string::npos)
            end = list.size();
        std::string_view entry(list.data() + start, end - start);
        start = end + 1;
        if (entry == "*")
            return true;
        while (!entry.empty() && entry.front() == '.')
            entry.remove_prefix(1);
        // Two separators in a row, as in "a, b", leave an empty entry. Taken as a suffix it would
        // match a host name that ends in a dot.
        if (entry.empty())
            continue;
        const std::string wanted = Lowered(entry);
        if (name == wanted || InIpv4Network(name, wanted))
            return true;
        // The dot before the suffix keeps the match on a label boundary: for "example.org",
        // "tiles.example.org" matches and "badexample.org" does not. The size test comes first so
        // that the subtractions cannot wrap.
        if (name.size() > wanted.size() &&
            name.compare(name.size() - wanted.size(), wanted.size(), wanted) == 0 &&
            name[name.size() - wanted.size() - 1] == '.')
            return true;
    }
    return false;
}

std::string EffectiveProxy(const TransferSettings& settings, const std::string& url) {
    if (settings.proxy.kind == ProxyChoice::Kind::None)
        return {};
    std::string proxy;
    if (settings.proxy.kind == ProxyChoice::Kind::Set)
        proxy = ProxyText(settings.proxy);
    else if (const char* fromEnvironment =
                 Environment({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}))
        proxy = fromEnvironment;
    else
        proxy = platform::SystemProxyFor(url);
    // Applied after the choice, so the exclusion list also overrules a proxy from the settings or
    // the system.
    if (const char* noProxy = Environment({"no_proxy", "NO_PROXY"}))
        if (!proxy.empty() && NoProxyNames(noProxy, HostOf(url)))
            return {};
    return proxy;
}

std::string EffectiveCaFile(const TransferSettings& settings) {
    if (!settings.caFile.empty())
        return settings.caFile;
    if (const char* bundle = Environment({"CURL_CA_BUNDLE", "SSL_CERT_FILE"}))
        return bundle;
    return {};
}

std::string EffectiveCaFolder(const TransferSettings& settings) {
    // SSL_CERT_FILE is not tested here, so that file and the SSL_CERT_DIR folder can both be in
    // force.
    if (!settings.caFile.empty() || Environment({"CURL_CA_BUNDLE"}))
        return {};
    if (const char* folder = Environment({"SSL_CERT_DIR"}))
        return folder;
    return {};
}

void SetConventionOptions(CURL* handle, const std::string& url, const TransferSettings& settings) {
    // Always set, so the proxy decided here is the one used: "" is none, the environment's
    // included, and libcurl does not look again.
    const std::string proxy = EffectiveProxy(settings, url);
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    const std::string caFile = EffectiveCaFile(settings);
    // Left unset when empty, so libcurl keeps its built-in default. libcurl copies the strings it
    // is given, so these locals may end with the function.
    if (!caFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
    const std::string caFolder = EffectiveCaFolder(settings);
    if (!caFolder.empty())
        curl_easy_setopt(handle, CURLOPT_CAPATH, caFolder.c_str());
    // Where the system keeps its authorities in a store, they are trusted beside the file.
    if (platform::kTrustSystemStore)
        curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, settings.userAgent.c_str());
    if (settings.verbose) {
        Log("*", url + (proxy.empty() ? " (no proxy)"
                                      : " through the proxy " + platform::MaskedProxy(proxy)));
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, LogExchange);
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    }
}

void DescribeConventions(TransferFacts& facts, const TransferAttempt& transfer,
                         const TransferSettings& settings) {
    // Taken from the attempt's record rather than worked out again, since the settings may have
    // changed after the transfer was set up.
    facts.proxy = transfer.proxy;
    facts.caFile = EffectiveCaFile(settings);
}

} // namespace download
