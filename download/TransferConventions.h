#pragma once
// The conventions every request follows, whatever it fetches: the proxy (the one set, else the
// environment's as curl reads it, never one with --no-proxy), the certificate authority (the
// one set, else the environment's file or folder), the User-Agent, and the log of -v. Kept apart
// from the rest of a transfer's set-up so that the rules a user brings from other tools live in one
// place.

#include "download/Transfer.h"
#include "download/TransferVerdict.h"

#include <curl/curl.h>

#include <string>

namespace download {

// The proxy a request for `url` goes through, "" for none: with ProxyChoice::None none; else the
// one set, else the environment's as curl reads it for https (https_proxy, HTTPS_PROXY,
// all_proxy, ALL_PROXY); either way none when no_proxy (or NO_PROXY) names the host.
std::string EffectiveProxy(const TransferSettings& settings, const std::string& url);

// Whether a no_proxy list names `host`: "*" names all; otherwise each entry (separated by
// commas or spaces) is a host name that matches itself and its subdomains (a leading dot
// changes nothing), an IP address, or an IPv4 network in CIDR form (10.0.0.0/8).
bool NoProxyNames(const std::string& list, const std::string& host);

// The certificate authority file the requests trust: the one set, else CURL_CA_BUNDLE, else
// SSL_CERT_FILE; "" for the system's.
std::string EffectiveCaFile(const TransferSettings& settings);

// The folder of certificate authorities (one file each, named by hash) the requests trust as
// well: SSL_CERT_DIR, unless a file is set or CURL_CA_BUNDLE names one; "" for libcurl's own.
std::string EffectiveCaFolder(const TransferSettings& settings);

// Sets the conventions above on a request for `url`.
void SetConventionOptions(CURL* handle, const std::string& url, const TransferSettings& settings);

// What a failed transfer's reason must name: the proxy `transfer` went through, the authority
// trusted.
void DescribeConventions(TransferFacts& facts, const TransferAttempt& transfer,
                         const TransferSettings& settings);

} // namespace download
