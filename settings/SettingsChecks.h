#pragma once
// The checks the settings dialog runs on OK, so that a value no fetch could use is refused where
// it was typed. Each returns the message for a "Kestrune Error" box, or nullopt when the value
// is usable.

#include <optional>
#include <string>

namespace settings {

// A host name (proxy.example.com), a dotted-quad IPv4 address (each part 0 to 255) or an IPv6
// address in brackets ([2001:db8::1]). A text of digits and dots is taken as an IPv4 address.
std::optional<std::string> CheckProxyAddress(const std::string& address);

// A whole number from 1 to 65535, digits only.
std::optional<std::string> CheckProxyPort(const std::string& port);

// An extra certificate authority: empty (the system's only), or a readable file that holds at
// least one PEM certificate.
std::optional<std::string> CheckCaFile(const std::string& path);

// The raster of the box's cells: empty (the product's own), or one size or two separated by a
// comma, positive numbers.
std::optional<std::string> CheckMosaicCells(const std::string& cells);

// The raster of the box's grid as the dialog's fields give it: edges on whole cells need cells
// to be whole multiples of; a raster whose grid it takes gives the CRS and cells itself.
std::optional<std::string> CheckMosaicGrid(const std::string& crs, const std::string& cells,
                                           bool aligned, const std::string& like);

} // namespace settings
