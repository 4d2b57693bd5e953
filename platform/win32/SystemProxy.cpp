#include "platform/SystemProxy.h"

#include "platform/win32/Win32Support.h"

#include <cwctype>
#include <map>
#include <mutex>
#include <winhttp.h>

namespace platform {

namespace {

std::wstring Lowered(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

bool Matches(const wchar_t* pattern, const wchar_t* text) {
    if (*pattern == L'\0')
        return *text == L'\0';
    if (*pattern == L'*')
        return Matches(pattern + 1, text) || (*text != L'\0' && Matches(pattern, text + 1));
    return *text != L'\0' && *pattern == *text && Matches(pattern + 1, text + 1);
}

// The exceptions as Internet Options write them: "<local>" for names without a dot, else
// names and addresses with "*" wildcards, separated by ";" or spaces.
bool Bypassed(const std::wstring& list, const std::wstring& host) {
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find_first_of(L"; \t", start);
        if (end == std::wstring::npos)
            end = list.size();
        const std::wstring entry = Lowered(list.substr(start, end - start));
        start = end + 1;
        if (entry.empty())
            continue;
        if (entry == L"<local>" ? host.find(L'.') == std::wstring::npos
                                : Matches(entry.c_str(), host.c_str()))
            return true;
    }
    return false;
}

// "http=a:1;https=b:2" names one proxy per scheme; a bare "a:1" serves them all.
std::wstring ProxyForHttps(const std::wstring& list) {
    std::wstring any;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find_first_of(L"; ", start);
        if (end == std::wstring::npos)
            end = list.size();
        const std::wstring entry = list.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = entry.find(L'=');
        if (equals == std::wstring::npos) {
            if (any.empty())
                any = entry;
        } else if (Lowered(entry.substr(0, equals)) == L"https") {
            return entry.substr(equals + 1);
        }
    }
    return any;
}

std::wstring HostOf(const std::wstring& url) {
    std::size_t start = url.find(L"://");
    start = start == std::wstring::npos ? 0 : start + 3;
    std::size_t end = url.find_first_of(L"/?#", start);
    std::wstring authority = url.substr(start, end == std::wstring::npos ? end : end - start);
    if (const std::size_t at = authority.rfind(L'@'); at != std::wstring::npos)
        authority.erase(0, at + 1);
    if (!authority.empty() && authority[0] == L'[')
        return Lowered(authority.substr(1, authority.find(L']') - 1));
    return Lowered(authority.substr(0, authority.find(L':')));
}

struct GlobalText {
    LPWSTR text = nullptr;
    ~GlobalText() {
        if (text)
            ::GlobalFree(text);
    }
    std::wstring Value() const { return text ? std::wstring(text) : std::wstring(); }
};

// The proxy an automatic configuration script (named, or found by WPAD) gives for `url`.
std::wstring ProxyFromScript(const std::wstring& url, const std::wstring& scriptUrl) {
    HINTERNET session = ::WinHttpOpen(L"Kestrune", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session)
        return {};
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (scriptUrl.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = scriptUrl.c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    std::wstring proxy;
    if (::WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
        GlobalText list{info.lpszProxy}, bypass{info.lpszProxyBypass};
        if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY &&
            !Bypassed(bypass.Value(), HostOf(url)))
            proxy = ProxyForHttps(list.Value());
    }
    ::WinHttpCloseHandle(session);
    return proxy;
}

} // namespace

namespace {

std::string LookUp(const std::string& url) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&config))
        return {};
    GlobalText script{config.lpszAutoConfigUrl}, list{config.lpszProxy},
        bypass{config.lpszProxyBypass};
    const std::wstring wideUrl = win32::WideFromUtf8(url);
    std::wstring proxy;
    if (config.fAutoDetect || script.text)
        proxy = ProxyFromScript(wideUrl, script.Value());
    if (proxy.empty() && list.text && !Bypassed(bypass.Value(), HostOf(wideUrl)))
        proxy = ProxyForHttps(list.Value());
    return win32::Utf8FromWide(proxy);
}

} // namespace

// Looked up once per host: finding a script by WPAD may take seconds where there is none.
std::string SystemProxyFor(const std::string& url) {
    static std::mutex mutex;
    static std::map<std::wstring, std::string> known;
    const std::wstring host = HostOf(win32::WideFromUtf8(url));
    // This machine itself is never reached through a proxy, as browsers there do it.
    if (host == L"localhost" || host == L"::1" || host.rfind(L"127.", 0) == 0)
        return {};
    std::lock_guard guard(mutex);
    if (const auto it = known.find(host); it != known.end())
        return it->second;
    return known[host] = LookUp(url);
}

} // namespace platform
