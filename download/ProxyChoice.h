#pragma once
// The proxy of a fetch as one value, from the front end that asks (the window's stored choice,
// the command line's --proxy or --no-proxy) to the transfers that use it.

#include <string>
#include <utility>

namespace download {

// The proxy a fetch's requests go through, as one value from the front end to the transfer.
struct ProxyChoice {
    enum class Kind {
        Environment, // none set: the environment's, as curl reads it
        Set,         // `host`:`port`, neither checked nor changed
        None,        // none at all, not even the environment's (the command line's --no-proxy)
    };
    Kind kind = Kind::Environment;
    std::string host;
    std::string port;

    static ProxyChoice Use(std::string host, std::string port) {
        return {Kind::Set, std::move(host), std::move(port)};
    }
    static ProxyChoice Off() { return {Kind::None, {}, {}}; }
    bool operator==(const ProxyChoice&) const = default;
};

} // namespace download
