#include "app/KestruneDlg.h"

#include "app/MosaicStep.h"
#include "postprocess/TilePreview.h"

#include "platform/Backend.h"
#include "platform/Utf8Path.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace {

// Cells of a few hundred pixels at most on any screen: a picture this size looks sharp there
// and reads a tile's overviews or a sample of its rows, not the whole of it.
constexpr int kPictureSize = 160;
// Pictures are made on the window's thread as the fetch ends; a box of hundreds of tiles gets
// those that fit in this time, and the window is served between them.
constexpr std::chrono::seconds kPictureTime{5};

std::string AbsolutePath(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path.string() : absolute.lexically_normal().string();
}

} // namespace

std::shared_ptr<const platform::CellImage>
CKestruneDlg::CachedTilePicture(const std::string& path) const {
    if (m_tilePictures.empty()) // the command line's case: no path made absolute for nothing
        return nullptr;
    const auto found = m_tilePictures.find(AbsolutePath(platform::PathFromUtf8(path)));
    return found == m_tilePictures.end() ? nullptr : found->second;
}

void CKestruneDlg::ShowTilePictures(const download::FetchOutcome& outcome) {
    if (!m_showTilePictures || !m_tileMap || outcome.cancelled)
        return;
    const auto deadline = std::chrono::steady_clock::now() + kPictureTime;
    for (const download::TileResult& tile : outcome.tiles) {
        if (tile.outcome != download::TileOutcome::Present &&
            tile.outcome != download::TileOutcome::Processed)
            continue;
        const std::string path = AbsolutePath(TileRasterOnDisk(tile.plan));
        std::shared_ptr<const platform::CellImage>& picture = m_tilePictures[path];
        if (!picture) {
            if (std::chrono::steady_clock::now() > deadline) {
                m_tilePictures.erase(path);
                continue;
            }
            // Input queues as messages for later; the window keeps painting.
            platform::GetBackend().ServeEvents();
            TilePreview preview = MakeTilePreview(path, kPictureSize);
            if (preview.Empty()) {
                m_tilePictures.erase(path); // tried again after the next fetch
                continue;
            }
            picture = std::make_shared<const platform::CellImage>(
                platform::CellImage{preview.width, preview.height, std::move(preview.rgba)});
        }
        m_tileMap->SetCellImage(tile.plan.code, picture);
    }
}
