/*
 * Writes the text of a GDAL virtual raster that shows many tiles as one band. The tiles are first
 * placed in the raster's cells, and their edges cut it into bands and strips; each strip then
 * names the tiles that cover it as sources. The dataset's head, colours and overview list are put
 * around those sources. The order of `tiles` matters: where they overlap, GDAL draws later sources
 * over earlier ones.
 */
#include "mosaic/CombinedVrt.h"

#include "mosaic/GdalSupport.h"
#include "platform/Utf8Path.h"

#include <cpl_string.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace mosaic_detail {

namespace {

// Points into the caller's vector of tiles, which must outlive it. x1 and y1 are one past the last
// cell. `column` and `row` are not clipped, so they are negative for a tile that starts west or
// north of the raster.
struct Placed {
    const SurveyedTile* tile;
    long long x0, y0, x1, y1; // its cells in the raster's, clipped to it
    long long column, row;    // where its first cell lies in the raster
};

// CPLEscapeString allocates its result, which has to go back through CPLFree once copied.
std::string Escaped(const std::string& text) {
    char* escaped = CPLEscapeString(text.c_str(), -1, CPLES_XML);
    std::string out = escaped;
    CPLFree(escaped);
    return out;
}

// A tile inside `folder` is named relative to it, so that the folder can be moved with its raster:
// with /work, /work/tiles/a.tif becomes tiles/a.tif. One outside would begin with ".." and keeps
// its full name. Names under /vsi look absolute but belong to GDAL's virtual file systems, so they
// stay as they are.
std::string SourceName(const SurveyedTile& tile, const fs::path& folder) {
    const fs::path name = platform::PathFromUtf8(tile.name);
    if (!folder.empty() && name.is_absolute() && name.string().rfind("/vsi", 0) != 0) {
        const fs::path relative = name.lexically_relative(fs::absolute(folder));
        if (!relative.empty() && relative.begin()->string() != "..")
            return "<SourceFilename relativeToVRT=\"1\">" + Escaped(relative.string()) +
                   "</SourceFilename>";
    }
    return "<SourceFilename relativeToVRT=\"0\">" + Escaped(tile.name) + "</SourceFilename>";
}

// `composed`: other tiles cover these cells too. A tile whose nodata is not the raster's has
// it tested even alone, so that it becomes the raster's.
std::string Source(const Placed& placed, long long x0, long long y0, long long x1, long long y1,
                   bool composed, double rasterNodata, const fs::path& folder) {
    const SurveyedTile& tile = *placed.tile;
    // A nodata of NaN equals nothing, not even another NaN, so such a tile always has it tested.
    const bool withNodata = tile.hasNodata && (composed || !(tile.nodata == rasterNodata));
    const char* kind = withNodata ? "ComplexSource" : "SimpleSource";
    const std::string size =
        "xSize=\"" + std::to_string(x1 - x0) + "\" ySize=\"" + std::to_string(y1 - y0) + "\"";
    // The source rectangle counts from the tile's own first cell: for a tile at column -10, raster
    // column 0 is the tile's column 10. Both rectangles share one size, so nothing is resampled.
    std::string xml = std::string("    <") + kind + ">" + SourceName(tile, folder) +
                      "<SourceBand>1</SourceBand>" + "<SrcRect xOff=\"" +
                      std::to_string(x0 - placed.column) + "\" yOff=\"" +
                      std::to_string(y0 - placed.row) + "\" " + size + "/>" + "<DstRect xOff=\"" +
                      std::to_string(x0) + "\" yOff=\"" + std::to_string(y0) + "\" " + size + "/>";
    if (withNodata)
        xml += "<NODATA>" + ExactNumber(tile.nodata) + "</NODATA>";
    return xml + "</" + kind + ">\n";
}

// The colour table of the first tile that has one (land cover), as VRT entries: the survey
// read it, so no tile is opened again for it.
std::string ColourTable(const std::vector<SurveyedTile>& tiles) {
    for (const SurveyedTile& tile : tiles) {
        if (tile.colours.empty())
            continue;
        std::string xml = "    <ColorInterp>Palette</ColorInterp>\n    <ColorTable>\n";
        for (const auto& [c1, c2, c3, c4] : tile.colours)
            xml += "      <Entry c1=\"" + std::to_string(c1) + "\" c2=\"" + std::to_string(c2) +
                   "\" c3=\"" + std::to_string(c3) + "\" c4=\"" + std::to_string(c4) + "\"/>\n";
        return xml + "    </ColorTable>\n";
    }
    return "    <ColorInterp>Gray</ColorInterp>\n";
}

// The tiles that give the raster cells, placed in it, and the columns and rows where their
// edges break it into bands.
struct Layout {
    std::vector<Placed> placed;
    std::vector<long long> xs, ys;
};

// Places each tile by rounding its distance from the grid's origin to whole cells, which expects
// tiles aligned to that grid. With the origin at -100, cells of 0.5 and a first column of 6, a
// tile 10 wide whose west is -98 lands at column 4 - 6 = -2, and is clipped to columns 0 to 8.
Layout LayoutOf(const std::vector<SurveyedTile>& tiles, const CombinedRaster& raster) {
    const RasterGrid& grid = raster.grid;
    const long long width = raster.cells.columns, height = raster.cells.rows;
    // The raster's own edges are breaks from the start, so the bands span it even where no tile
    // reaches.
    Layout layout{{}, {0, width}, {0, height}};
    for (const SurveyedTile& tile : tiles) {
        const long long column =
            std::llround((tile.West() - grid.originX) / grid.cellX) - raster.cells.firstColumn;
        // Rows count southwards from the north edge, so the subtraction is the other way round.
        const long long row =
            std::llround((grid.originY - tile.North()) / grid.cellY) - raster.cells.firstRow;
        const Placed p{&tile,
                       std::clamp(column, 0ll, width),
                       std::clamp(row, 0ll, height),
                       std::clamp(column + tile.width, 0ll, width),
                       std::clamp(row + tile.height, 0ll, height),
                       column,
                       row};
        // Clamping leaves a tile outside the raster with no width or no height.
        if (p.x0 >= p.x1 || p.y0 >= p.y1)
            continue;
        layout.placed.push_back(p);
        layout.xs.insert(layout.xs.end(), {p.x0, p.x1});
        layout.ys.insert(layout.ys.end(), {p.y0, p.y1});
    }
    // Tiles often share edges; a break left in twice would make a strip of no cells.
    for (auto* breaks : {&layout.xs, &layout.ys}) {
        std::sort(breaks->begin(), breaks->end());
        breaks->erase(std::unique(breaks->begin(), breaks->end()), breaks->end());
    }
    return layout;
}

// Band by band of rows between the tiles' edges; within one, runs of columns covered by the
// same single tile become one simple source.
std::string Sources(const Layout& layout, double rasterNodata, const fs::path& folder) {
    const std::vector<long long>& xs = layout.xs;
    const std::vector<long long>& ys = layout.ys;
    std::string sources;
    // Since every placed tile's edge is a break, a tile covers a strip wholly or not at all. Tiles
    // over columns 0 to 100 and 80 to 200 in the same rows give strips 0 to 80, 80 to 100 and 100
    // to 200, with both tiles in the middle one.
    for (std::size_t b = 0; b + 1 < ys.size(); ++b) {
        const long long y0 = ys[b], y1 = ys[b + 1];
        // The tile covering the strips since `runStart` alone, or null when no run is open.
        const Placed* run = nullptr;
        long long runStart = 0;
        const auto endRun = [&](long long at) {
            if (run)
                sources += Source(*run, runStart, y0, at, y1, false, rasterNodata, folder);
            run = nullptr;
        };
        for (std::size_t a = 0; a + 1 < xs.size(); ++a) {
            const long long x0 = xs[a], x1 = xs[a + 1];
            std::vector<const Placed*> covering;
            for (const Placed& p : layout.placed)
                if (p.x0 <= x0 && x1 <= p.x1 && p.y0 <= y0 && y1 <= p.y1)
                    covering.push_back(&p);
            // A break made by a tile in other rows does not end the run while the same tile still
            // covers alone.
            if (covering.size() == 1) {
                if (run != covering[0]) {
                    endRun(x0);
                    run = covering[0];
                    runStart = x0;
                }
                continue;
            }
            // Several tiles end a run, and so does none: a gap gets no source and reads as the
            // raster's nodata.
            endRun(x0);
            // In the order of `tiles`, so a later one wins, except where its cells are nodata and
            // let the earlier ones show.
            for (const Placed* p : covering)
                sources += Source(*p, x0, y0, x1, y1, true, rasterNodata, folder);
        }
        // A run that reaches the last break is still open here and would be lost.
        endRun(xs.back());
    }
    return sources;
}

// The dataset's size, CRS (with its axis order), place and metadata.
std::string DatasetHead(const CombinedRaster& raster) {
    // The array belongs to the CRS and is not freed here. Without a CRS, `axes` stays 0 and the
    // mapping is empty.
    const int* mapping = nullptr;
    int axes = 0;
    if (raster.srs)
        mapping = OSRGetDataAxisToSRSAxisMapping(raster.srs, &axes);
    std::string axisMapping;
    for (int i = 0; i < axes; ++i)
        axisMapping += (i ? "," : "") + std::to_string(mapping[i]);
    const RasterGrid& grid = raster.grid;
    const auto extent = ExtentOf(grid, raster.cells);
    // The origin is the corner of the raster's own cells, not that of the grid; the cell height is
    // negative because rows run south.
    std::string xml = "<VRTDataset rasterXSize=\"" + std::to_string(raster.cells.columns) +
                      "\" rasterYSize=\"" + std::to_string(raster.cells.rows) +
                      "\">\n  <SRS dataAxisToSRSAxisMapping=\"" + axisMapping + "\">" +
                      Escaped(raster.wkt) + "</SRS>\n  <GeoTransform>" + ExactNumber(extent[0]) +
                      ", " + ExactNumber(grid.cellX) + ", 0, " + ExactNumber(extent[3]) + ", 0, " +
                      ExactNumber(-grid.cellY) + "</GeoTransform>\n";
    if (!raster.metadata.empty()) {
        xml += "  <Metadata>\n";
        for (const auto& [key, value] : raster.metadata)
            xml += "    <MDI key=\"" + Escaped(key) + "\">" + Escaped(value) + "</MDI>\n";
        xml += "  </Metadata>\n";
    }
    return xml;
}

// Overviews of the factors every tile has, made from the tiles' own: writing the raster then
// reads the box's cells once, where computing its overviews would read them all again.
std::string OverviewList(const std::vector<SurveyedTile>& tiles, bool categorical) {
    // front() below needs at least one tile.
    if (tiles.empty())
        return {};
    // Going through the first tile's factors is enough, as a shared factor must be among them.
    // With 2 4 8 in one tile and 2 4 in another, the list is "2 4"; with none shared, the element
    // is left out.
    std::string factors;
    for (int factor : tiles.front().overviewFactors)
        if (std::all_of(tiles.begin(), tiles.end(), [factor](const SurveyedTile& tile) {
                return std::find(tile.overviewFactors.begin(), tile.overviewFactors.end(),
                                 factor) != tile.overviewFactors.end();
            }))
            factors += (factors.empty() ? "" : " ") + std::to_string(factor);
    if (factors.empty())
        return {};
    return std::string("  <OverviewList resampling=\"") + (categorical ? "nearest" : "average") +
           "\">" + factors + "</OverviewList>\n";
}

} // namespace

std::string CombinedVrt(const std::vector<SurveyedTile>& tiles, const CombinedRaster& raster,
                        const fs::path& folder) {
    // The layout is a temporary that lives until this statement ends, as long as the pointers into
    // it are used.
    const std::string sources = Sources(LayoutOf(tiles, raster), raster.nodata, folder);
    return DatasetHead(raster) + "  <VRTRasterBand dataType=\"" +
           GDALGetDataTypeName(raster.cellType) + "\" band=\"1\">\n    <NoDataValue>" +
           ExactNumber(raster.nodata) + "</NoDataValue>\n" + ColourTable(tiles) + sources +
           "  </VRTRasterBand>\n" + OverviewList(tiles, raster.categorical) + "</VRTDataset>\n";
}

} // namespace mosaic_detail
