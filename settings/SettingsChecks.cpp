#include "settings/SettingsChecks.h"

#include "planning/AreaValidation.h"

#include "platform/File.h"
#include "platform/NetworkAddress.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>

namespace settings {
namespace {

bool IsDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Splits at the dots and requires exactly four parts. An empty part, as in "10..0.1", fails
// IsDigits.
bool IsIpv4(const std::string& text) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? dot : dot - start);
        // The digit and length tests must come before std::stoi, which throws on empty or
        // non-numeric text and on values too large for an int.
        if (!IsDigits(part) || part.size() > 3 || std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts == 4;
}

// Labels of letters, digits and hyphens, 1 to 63 each, no hyphen at either end; 253 in all.
bool IsHostName(const std::string& text) {
    if (text.empty() || text.size() > 253)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string label = text.substr(start, dot == std::string::npos ? dot : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (unsigned char c : label)
            if (!std::isalnum(c) && c != '-')
                return false;
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

} // namespace

std::optional<std::string> CheckProxyAddress(const std::string& address) {
    const std::string quoted = "\"" + address + "\"";
    if (const std::size_t at = address.rfind('@'); at != std::string::npos) {
        const std::size_t colon = address.find(':');
        const std::string shown =
            colon < at ? address.substr(0, colon) + ":***" + address.substr(at) : address;
        return "The proxy address \"" + shown +
               "\" names a user and password, which Kestrune does not keep in its settings. "
               "Enter the proxy's address alone; a proxy that asks for a password can be given "
               "in the environment for the run (https_proxy=http://user:password@host:port).";
    }
    if (address.empty())
        return "Enter the proxy server's address: a host name such as proxy.example.com, an IPv4 "
               "address such as 10.0.0.1, or an IPv6 address in brackets such as [2001:db8::1].";
    if (address.front() == '[') {
        if (address.size() > 2 && address.back() == ']' &&
            platform::IsIpv6Address(address.substr(1, address.size() - 2)))
            return std::nullopt;
        return "The proxy address " + quoted + " is not a valid IPv6 address in brackets.";
    }
    const bool numeric = std::all_of(address.begin(), address.end(),
                                     [](unsigned char c) { return std::isdigit(c) || c == '.'; });
    if (numeric) {
        if (IsIpv4(address))
            return std::nullopt;
        return "The proxy address " + quoted +
               " is not a valid IPv4 address: it needs four numbers from 0 to 255, such as "
               "10.0.0.1.";
    }
    if (IsHostName(address))
        return std::nullopt;
    return "The proxy address " + quoted +
           " is not a host name (letters, digits, hyphens and dots, such as proxy.example.com), "
           "an IPv4 address or an IPv6 address in brackets.";
}

std::optional<std::string> CheckProxyPort(const std::string& port) {
    // Five digits at most keep std::stoi within an int; "65536" passes this line and fails the
    // range test below.
    if (IsDigits(port) && port.size() <= 5) {
        const int value = std::stoi(port);
        if (value >= 1 && value <= 65535)
            return std::nullopt;
    }
    return "The proxy port \"" + port + "\" must be a whole number from 1 to 65535.";
}

std::optional<std::string> CheckCaFile(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    const std::string quoted = "\"" + path + "\"";
    std::error_code ec;
    if (std::filesystem::is_directory(platform::PathFromUtf8(path), ec))
        return "The CA file " + quoted + " is a folder, not a file.";
    // Opened without waiting: a FIFO or a device named here would otherwise block the start
    // for ever, with Ctrl-C only noted for a pump that never comes.
    platform::File file = platform::File::OpenExisting(path, platform::File::Access::Read,
                                                       platform::File::Links::Followed);
    if (!file.IsOpen()) {
        const int error = errno;
        return "The CA file " + quoted + " cannot be read: " + std::strerror(error) + ".";
    }
    const std::optional<platform::FileStatus> status = file.Status();
    const bool regular = status && status->regular;
    // Enough to find the first certificate of any bundle one would name here.
    std::string head(regular ? 1 << 20 : 0, '\0');
    std::size_t got = 0;
    bool failed = false;
    while (got < head.size()) {
        const std::int64_t n = file.Read(head.data() + got, head.size() - got);
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (!regular)
        return "The CA file " + quoted + " is not a regular file.";
    if (failed)
        return "The CA file " + quoted + " cannot be read.";
    head.resize(got);
    if (head.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        return "The CA file " + quoted +
               " holds no PEM certificate (a \"-----BEGIN CERTIFICATE-----\" block).";
    return std::nullopt;
}

std::optional<std::string> CheckMosaicCells(const std::string& cells) {
    double x = 0, y = 0;
    if (cells.empty() || planning::ReadCellSize(cells, x, y))
        return std::nullopt;
    return "The \"Cells\" field needs a cell size, or two separated by a comma (across, then "
           "down), in the units of the CRS.";
}

std::optional<std::string> CheckMosaicGrid(const std::string& crs, const std::string& cells,
                                           bool aligned, const std::string& like) {
    if (aligned && cells.empty())
        return "\"Edges on whole cells\" needs a cell size in the \"Cells\" field.";
    if (!like.empty() && (!crs.empty() || !cells.empty() || aligned))
        return "The raster in \"Same grid as\" gives the CRS and the cells: leave \"CRS\", "
               "\"Cells\" and \"Edges on whole cells\" empty with it.";
    return std::nullopt;
}

} // namespace settings
