#pragma once
// The certificate authorities the transfers of a raster of the box trust, gathered once into
// one file. GDAL's libcurl (GnuTLS) reads and parses every file of the system's certificate
// folder again for each new connection, every authority three times over (its file, its hash
// link and the folder's bundle): about 0.15 s before each connection's first byte. The same
// authorities, each once, in one file cost a fifth of that. The trust is unchanged: the extra
// authority given, or none, plus every certificate the folder holds.

#include <filesystem>
#include <string>

namespace mosaic_detail {

struct GatheredTrust {
    std::filesystem::path bundle;      // every authority trusted, each once
    std::filesystem::path emptyFolder; // given as the certificate folder, which is then not read
};

// The authorities of `extraCaFile` (empty: none) and of every file in `systemFolder`, written
// into `into`. Empty paths when the folder does not exist or a file cannot be read or written:
// the transfers then keep libcurl's own places, and report what goes wrong there as before.
GatheredTrust GatherTrust(const std::filesystem::path& systemFolder, const std::string& extraCaFile,
                          const std::filesystem::path& into);

} // namespace mosaic_detail
