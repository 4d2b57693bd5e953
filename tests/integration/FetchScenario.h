#pragma once
// A whole fetch as a user runs it: the real main dialog, planning, transfers and workers, in a
// sandbox whose out/ folder is the output directory, against the HTTPS test server serving
// fixture tiles made by real tools at the paths planning asks for.

#include "planning/AreaValidation.h"
#include "planning/Products.h"
#include "planning/TileExtent.h"
#include "planning/TilePlan.h"
#include "settings/SettingsStore.h"
#include "tests/support/DataTypeNames.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"
#include "tests/support/servers/TestServers.h"

#include <filesystem>
#include <string>
#include <vector>

namespace integration {

struct Box {
    const char* north;
    const char* south;
    const char* west;
    const char* east;
};

class TileServer {
public:
    // `name` tells a second server of the sandbox from the first.
    explicit TileServer(const testing_support::Sandbox& sandbox, const std::string& name = "")
        : m_www(sandbox.MakeDirectory("www" + name)),
          server(m_www, sandbox.Root() / ("server" + name)) {}

    // The prefix a fetch is pointed at.
    std::string Source() const { return server.Url("/"); }

    // The tiles planning makes of `box`, with URLs under Source().
    std::vector<planning::PlannedTile> Tiles(DataType type, const Box& box) const {
        const planning::Area area =
            planning::AreaFromTexts(box.north, box.south, box.west, box.east);
        std::vector<planning::PlannedTile> tiles;
        planning::ForEachTile(planning::ComputeExtent(area, type), type, Source(),
                              [&](const planning::PlannedTile& tile) { tiles.push_back(tile); });
        return tiles;
    }

    // The path part of a tile's URL, as the server sees it.
    std::string PathOf(const planning::PlannedTile& tile) const {
        return "/" + tile.url.substr(Source().size());
    }

    // The file the server sends for the tile.
    std::filesystem::path WwwPath(const planning::PlannedTile& tile) const {
        return m_www / PathOf(tile).substr(1);
    }

    // Puts a fixture of the tile's product on the server, where its URL points.
    void Serve(DataType type, const planning::PlannedTile& tile) const {
        const std::filesystem::path file = WwwPath(tile);
        std::filesystem::create_directories(file.parent_path());
        switch (type) {
        case Srtm1:
            fixtures::MakeSrtmArchive(file, tile.code, 31);
            break;
        case Nlcd2021:
            fixtures::MakeNlcdArchive(file, "NLCD2021_" + tile.code);
            break;
        case Cop30:
        case Cop90: {
            // The product's own grid: south of 50 degrees, 3600 or 1200 square cells a side.
            fixtures::NedOptions options;
            options.west = tile.lon;
            options.north = tile.lat + 1;
            options.width = options.height = type == Cop30 ? 3600 : 1200;
            options.cellSize = 1.0 / options.width;
            options.projection = "EPSG:4326"; // WGS 84, as the product is published
            fixtures::MakeNedGeoTiff(file, options);
            break;
        }
        case Ned1:
        case Ned13: {
            fixtures::NedOptions options;
            options.west = tile.lon;
            options.north = tile.lat + 1;
            options.cellSize = type == Ned1 ? 1.0 / 36 : 1.0 / 108;
            // One degree, as a real tile covers.
            options.width = options.height = type == Ned1 ? 36 : 108;
            fixtures::MakeNedGeoTiff(file, options);
            break;
        }
        }
    }

    void ServeAll(DataType type, const std::vector<planning::PlannedTile>& tiles) const {
        for (const planning::PlannedTile& tile : tiles)
            Serve(type, tile);
    }

    // Stores Source() as every product's source, as Settings would: the window's own fetch
    // comes here.
    void BeEveryProductsSource() const {
        for (const planning::Product& product : planning::Products())
            settings::WriteSetting(settings::kKey, product.sourceSetting, Source());
    }

private:
    std::filesystem::path m_www;

public:
    testing_support::HttpsTestServer server;
};

// Download names left in a folder (what a fetch must never leave behind).
inline std::vector<std::string> LeftoverDownloads(const std::filesystem::path& folder) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (ext == ".zip" || ext == ".ZIP" || ext == ".tif" || ext == ".part" ||
            ext == ".validator")
            left.push_back(name);
    }
    return left;
}

} // namespace integration
