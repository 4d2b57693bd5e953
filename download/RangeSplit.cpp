/*
 * Fetches the rest of a running curl download as several byte ranges at once and joins them.
 * PlanSplit lays out the ranges once SplittableRest allows it, and Start gives each its own file
 * and a handle on the shared multi handle. Progress callbacks add the pieces up in the job's
 * transfer, which must outlive the RangeSplit because even the destructor writes to it.
 * AppendToPart may run only when that transfer has stopped at stopAt and every piece is done; Drop
 * undoes the split.
 */
#include "download/RangeSplit.h"

#include "download/CurlHandles.h"
#include "download/FinishedTransfer.h"
#include "download/PartialDownload.h"
#include "download/TileJob.h"
#include "download/TransferConventions.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"
#include "postprocess/TemporaryPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace download {

std::int64_t SplittableRest(const TileTransfer& transfer) {
    const long status = transfer.responseStatus;
    if (!transfer.acceptsRanges || transfer.totalSize <= 0 || transfer.rangeValidator.empty() ||
        (status != 200 && status != 206) || transfer.stopAt >= 0 || transfer.overLimit ||
        transfer.rangeMismatch || transfer.writeError != 0 || !transfer.inTransfer ||
        transfer.piece.first >= 0 ||
        (transfer.sizeLimit > 0 && transfer.totalSize > transfer.sizeLimit))
        return 0;
    return std::max<std::int64_t>(0, transfer.totalSize - transfer.fileBytes);
}

bool RestWorthPieces(std::int64_t rest, std::int64_t arrived, double elapsedSeconds,
                     double minRestSeconds) {
    if (minRestSeconds <= 0)
        return true;
    constexpr double MinObservedSeconds = 0.5;
    if (elapsedSeconds < MinObservedSeconds || arrived <= 0)
        return false;
    // Average rate so far: 10 MB in 2 s is 5 MB/s, so a rest of 40 MB would take 8 s. The check
    // above keeps both divisors above zero.
    return static_cast<double>(rest) / (static_cast<double>(arrived) / elapsedSeconds) >
           minRestSeconds;
}

SplitPlan PlanSplit(const TileTransfer& transfer, int freeSlots) {
    SplitPlan plan;
    const std::int64_t rest = SplittableRest(transfer);
    // The pieces and the transfer itself each get at least MinPieceBytes: 20 MiB left and 8 free
    // slots give 5 - 1 = 4 pieces. Under 8 MiB none remains and the plan stays empty.
    const std::int64_t pieces =
        std::min<std::int64_t>(freeSlots, rest / MinPieceBytes - 1); // the transfer keeps one
    if (pieces < 1)
        return plan;
    const std::int64_t share = rest / (pieces + 1);
    plan.stopAt = transfer.fileBytes + share;
    for (std::int64_t i = 0; i < pieces; ++i) {
        const std::int64_t first = plan.stopAt + i * share;
        // Both ends are inclusive. The last piece also takes the remainder of the division: 20 MiB
        // shared with 2 pieces is 6990506 bytes each, and the last gets 2 more.
        const std::int64_t last = i + 1 == pieces ? transfer.totalSize - 1 : first + share - 1;
        plan.pieces.emplace_back(first, last);
    }
    return plan;
}

RangeSplit::RangeSplit(CURLM* multi, TileJob& job, DiskWriter& writer)
    : m_multi(multi), m_job(job), m_writer(writer) {
}

RangeSplit::~RangeSplit() {
    Drop();
}

bool RangeSplit::Start(const SplitPlan& plan, const TransferSettings& settings) {
    // Beside the .part, under a name the crash clean-up at the next fetch's start knows.
    const std::filesystem::path parent =
        platform::PathFromUtf8(planning::DownloadOnDisk(m_job.plan)).parent_path();
    const std::string directory = parent.empty() ? std::string() : parent.string() + "/";
    for (const auto& [first, last] : plan.pieces) {
        if (!StartPiece(first, last, directory, settings)) {
            Drop();
            return false;
        }
    }
    return true;
}

bool RangeSplit::StartPiece(std::int64_t first, std::int64_t last, const std::string& directory,
                            const TransferSettings& settings) {
    const TileTransfer& whole = m_job.transfer;
    // Held by pointer because curl is given its address below, which must stay valid while
    // m_pieces grows.
    auto made = std::make_unique<Piece>();
    made->owner = this;
    TileTransfer& transfer = made->transfer;
    transfer.piece = {first, last, whole.totalSize, whole.rangeValidator, false};
    transfer.sizeLimit = last - first + 1;
    transfer.fileName = planning::DownloadOnDisk(m_job.plan);
    platform::File file = postprocess_detail::CreateTemporaryFile(directory, made->path);
    if (!file.IsOpen())
        return false;
    transfer.file.reset(file.ReleaseToStream("wb"));
    if (!transfer.file) {
        (void)file.Close(); // empty: nothing is lost
        platform::RemoveFile(made->path);
        return false;
    }
    transfer.writer = &m_writer;
    m_writer.Open(transfer.stream, transfer.file.get());
    // In the list from here, so that Drop closes and removes what was made.
    m_pieces.push_back(std::move(made));
    Piece& piece = *m_pieces.back();

    const std::string range = "Range: bytes=" + std::to_string(first) + "-" + std::to_string(last);
    const std::string ifRange = "If-Range: " + whole.rangeValidator;
    curl_slist* headers = curl_slist_append(nullptr, range.c_str());
    curl_slist* withIfRange = headers ? curl_slist_append(headers, ifRange.c_str()) : nullptr;
    // On failure curl_slist_append returns null and leaves the old list alone, so the first header
    // is freed here.
    if (!withIfRange) {
        curl_slist_free_all(headers);
        return false;
    }
    // curl does not copy the list, so the transfer keeps it for as long as the handle uses it.
    transfer.requestHeaders.reset(withIfRange);
    EasyHandle easy(curl_easy_init());
    if (!easy)
        return false;
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, withIfRange);
    SetTransferCallbacks(handle, m_job, transfer, PieceProgress, &piece);
    SetRequestOptions(handle, m_job, settings);
    transfer.proxy = EffectiveProxy(settings, m_job.plan.url);
    if (curl_multi_add_handle(m_multi, handle) != CURLM_OK)
        return false;
    // Set only once the multi handle has accepted it, so Find and Running pass over a piece that
    // failed before this point.
    transfer.easyHandle = std::move(easy);
    transfer.inTransfer = true;
    transfer.started = std::chrono::steady_clock::now();
    return true;
}

RangeSplit::Piece* RangeSplit::Find(CURL* handle) {
    for (const auto& piece : m_pieces)
        if (piece->transfer.easyHandle.get() == handle)
            return piece.get();
    return nullptr;
}

int RangeSplit::Running() const {
    return static_cast<int>(std::count_if(m_pieces.begin(), m_pieces.end(), [](const auto& piece) {
        return piece->transfer.easyHandle != nullptr;
    }));
}

// Detaching comes first, so that curl cannot call back into a piece whose file is closed. Drop
// also calls this for pieces that already ended or were only partly set up.
int RangeSplit::EndPiece(Piece& piece) {
    DetachTransfer(m_multi, piece.transfer);
    piece.transfer.inTransfer = false;
    return CloseFile(piece.transfer);
}

bool RangeSplit::AllDone() const {
    return std::all_of(m_pieces.begin(), m_pieces.end(),
                       [](const auto& piece) { return piece->done; });
}

// List order is byte order, since PlanSplit lays the ranges out ascending. Pieces go to the end of
// the .part, so it must end exactly at stopAt beforehand; a failure midway leaves those already
// copied in it.
int RangeSplit::AppendToPart() const {
    const std::string partName = PartName(planning::DownloadOnDisk(m_job.plan));
    platform::File part = platform::File::OpenExisting(partName, platform::File::Access::Write);
    if (!part.IsOpen() || !part.SeekToEnd())
        return errno;
    for (const auto& piece : m_pieces) {
        platform::File from =
            platform::File::OpenExisting(piece->path, platform::File::Access::Read);
        if (!from.IsOpen())
            return errno;
        if (const int error = platform::CopyRest(from, part))
            return error;
    }
    // A write error may first show on closing; EIO stands in for an errno of 0, which the caller
    // would read as success.
    return part.Close() ? 0 : (errno != 0 ? errno : EIO);
}

// A second call finds the list empty and only resets the counter. The job's stopAt and
// bytesReceived are left for the caller to reset.
void RangeSplit::Drop() {
    for (const auto& piece : m_pieces) {
        (void)EndPiece(*piece); // its bytes go with its file
        platform::RemoveFile(piece->path);
    }
    m_pieces.clear();
    TileTransfer& whole = m_job.transfer;
    whole.piecesReceived = 0;
}

// Sums afresh each time, so repeated callbacks count nothing twice: 14 MB of its own and pieces of
// 2 and 3 MB give 19 MB.
void RangeSplit::CountPieces() {
    std::int64_t received = 0;
    for (const auto& piece : m_pieces)
        received += piece->transfer.fileBytes;
    TileTransfer& whole = m_job.transfer;
    whole.piecesReceived = received;
    whole.bytesReceived = whole.ownReceived + received;
    CountTransferBytes(whole);
}

int RangeSplit::PieceProgress(void* clientp, curl_off_t downloadTotal, curl_off_t downloadNow,
                              curl_off_t uploadTotal, curl_off_t uploadNow) {
    (void)downloadTotal, (void)downloadNow, (void)uploadTotal, (void)uploadNow;
    auto* piece = static_cast<Piece*>(clientp);
    // What went into its file, so that an error page answered to a piece counts nothing.
    piece->owner->CountPieces();
    return 0;
}

} // namespace download
