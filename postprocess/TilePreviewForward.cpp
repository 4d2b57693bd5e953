// The program's side of the tile picture: the raster module makes it (TilePreviewGdal.cpp).

#include "postprocess/RasterModule.h"
#include "postprocess/TilePreview.h"

namespace postprocess_detail {
inline constexpr const char* kTilePreviewSymbol = "kestrune_tile_preview";
} // namespace postprocess_detail

TilePreview MakeTilePreview(const std::string& path, int size) {
    using PreviewFunction = TilePreview (*)(const std::string&, int);
    std::string problem;
    void* symbol =
        postprocess_detail::RasterModuleSymbol(postprocess_detail::kTilePreviewSymbol, problem);
    if (!symbol) {
        TilePreview none;
        none.problem = problem;
        return none;
    }
    return reinterpret_cast<PreviewFunction>(symbol)(path, size);
}
