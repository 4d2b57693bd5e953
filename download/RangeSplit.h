#pragma once
// Sharing the rest of one large download with range requests, so that on a link limited per
// connection the last tiles of a fetch still use every transfer slot. The running transfer
// stops where the first piece begins; each piece asks for its own byte range of the same
// version of the file (If-Range) and writes it into a hidden file of its own beside the .part;
// once all have arrived, the pieces are appended to the .part in order, so the download ends
// exactly as one transfer would have written it.

#include "download/DiskWriter.h"
#include "download/Transfer.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace download {

struct TileJob;

// A piece smaller than this is not worth its own request and connection.
inline constexpr std::int64_t MinPieceBytes = 4 << 20;

// Where a running transfer would stop and the byte ranges (first, last) the pieces would ask
// for; no pieces when the transfer may not or need not be split.
struct SplitPlan {
    std::int64_t stopAt = -1;
    std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
};

// Bytes of the file the transfer has still to bring; 0 when it may not be split: the server
// did not offer byte ranges, named no size or no validator fit for If-Range, the body is not
// the file's or the transfer is already stopping somewhere.
std::int64_t SplittableRest(const TileTransfer& transfer);

// Shares the rest of the transfer among itself and at most `freeSlots` pieces, each of at
// least MinPieceBytes, in equal parts.
SplitPlan PlanSplit(const TileTransfer& transfer, int freeSlots);

// Whether a rest of `rest` bytes is worth pieces, for a transfer that has brought `arrived`
// bytes in `elapsedSeconds`: only when its own connection would take longer than
// `minRestSeconds` (0: always) to bring it, judged once it has run long enough to show its rate.
bool RestWorthPieces(std::int64_t rest, std::int64_t arrived, double elapsedSeconds,
                     double minRestSeconds);

// The pieces of one job's split, from their start until they are appended or dropped.
class RangeSplit {
public:
    struct Piece {
        Piece() = default;
        Piece(const Piece&) = delete;
        Piece& operator=(const Piece&) = delete;
        RangeSplit* owner = nullptr;
        TileTransfer transfer; // its piece record says which range
        std::string path;      // the hidden file it writes
        bool done = false;     // all of its range is in its file
    };

    RangeSplit(CURLM* multi, TileJob& job, DiskWriter& writer);
    ~RangeSplit();
    RangeSplit(const RangeSplit&) = delete;
    RangeSplit& operator=(const RangeSplit&) = delete;

    // Starts one transfer per piece of the plan. False when one could not be set up (its file,
    // its handle); every piece is dropped then and the job's transfer is left as it was.
    [[nodiscard]] bool Start(const SplitPlan& plan, const TransferSettings& settings);

    // The piece whose transfer `handle` is, null when it is none of them.
    Piece* Find(CURL* handle);
    // Pieces still transferring.
    int Running() const;
    // Takes the ended piece's handle off the multi handle and closes its file; returns why the
    // close failed, 0 when it did not.
    int EndPiece(Piece& piece);
    bool AllDone() const;

    // Appends every piece's file to the job's .part in order. 0, or the errno that stopped it.
    [[nodiscard]] int AppendToPart() const;

    // Ends every piece transfer and removes every piece file.
    void Drop();

    // The running transfer has reached the split point and is off the multi handle.
    bool mainStopped = false;

private:
    // Starts the piece for bytes first to last, its file in `directory`; false when it could
    // not be set up (what was made is in m_pieces for Drop to remove).
    bool StartPiece(std::int64_t first, std::int64_t last, const std::string& directory,
                    const TransferSettings& settings);
    void CountPieces();
    static int PieceProgress(void* clientp, curl_off_t downloadTotal, curl_off_t downloadNow,
                             curl_off_t uploadTotal, curl_off_t uploadNow);

    CURLM* m_multi;
    TileJob& m_job;
    DiskWriter& m_writer;
    std::vector<std::unique_ptr<Piece>> m_pieces;
};

} // namespace download
