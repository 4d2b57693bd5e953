#pragma once
// Every Range split of a fetch, over its whole life: the choice of the download to split, its
// pieces while they run, the end of its own transfer at the split point, the pieces appended
// or dropped, and the tiles never split again. The engine asks it what to do; it starts and
// stops nothing but pieces.

#include "download/RangeSplit.h"
#include "download/TransferVerdict.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace download {

// What a finished transfer means for the split of its tile: decided by the split set, so the
// transfer loop only acts on it.
enum class SplitStep {
    None,        // no split is concerned: the transfer is judged as ever
    AwaitPieces, // the tile's own transfer stopped at its split point; the pieces go on
    Abandon,     // the pieces are dropped: one transfer brings the rest
    Continue,    // stopped at the split point of a split since abandoned: the rest as one transfer
    PieceDone,   // a piece holds all of its range
    FailTile,    // a piece failed as another attempt would fail: the tile fails
};

class SplitSet {
public:
    SplitSet(CURLM* multi, DiskWriter& writer) : m_multi(multi), m_writer(writer) {}

    bool Empty() const { return m_splits.empty(); }
    // Piece transfers running, over every split.
    int PiecesRunning() const;
    // The split `job` is in and its piece whose transfer `handle` is; nulls when none.
    std::pair<RangeSplit*, RangeSplit::Piece*> PieceOf(TileJob* job, CURL* handle);
    bool Has(TileJob* job) const { return m_splits.count(job) != 0; }

    // What the end of the tile's own transfer, with `facts`, means for its split.
    SplitStep AfterOwnTransfer(TileJob& job, const TransferFacts& facts) const;
    // What the end of one of its pieces means, judged `verdict` from `facts`.
    static SplitStep AfterPiece(const TileTransfer& piece, const TransferFacts& facts,
                                const TransferVerdict& verdict);

    // Shares the largest rest among `running` worth sharing with `freeSlots` pieces.
    void SplitLargest(const std::vector<TileJob*>& running, int freeSlots,
                      const TransferSettings& settings);

    // The tile's own transfer has stopped at its split point.
    void MainStopped(TileJob& job);
    // Drops the job's pieces; it is never split again. True when its own transfer had already
    // stopped at the split point: it then continues from there as one transfer.
    [[nodiscard]] bool Abandon(TileJob& job);
    // Once the tile's own transfer has stopped and every piece is in: the pieces appended to
    // the .part in order and the download renamed, and the verdict (Pending: complete).
    // nullopt while some part is still running.
    std::optional<TransferVerdict> FinishIfDone(TileJob& job);
    // Drops the job's pieces after a failure that ends the tile.
    void Forget(TileJob& job);
    // Drops every split; returns the tiles whose own transfer had stopped at a split point,
    // which no running transfer ends for them.
    std::vector<TileJob*> DropAll();

    // The job's next transfer continues the attempt of a split since abandoned.
    void Continue(TileJob& job) { m_continuing.insert(&job); }
    // Whether it does (and forgets it).
    bool TakeContinuing(TileJob& job) { return m_continuing.erase(&job) != 0; }

    // The tiles whose own transfer has stopped and which still move through their pieces.
    std::vector<TileJob*> Stopped() const;

private:
    CURLM* m_multi;
    DiskWriter& m_writer;
    std::map<TileJob*, std::unique_ptr<RangeSplit>> m_splits;
    std::set<const TileJob*> m_unsplittable;
    std::set<const TileJob*> m_continuing;
};

} // namespace download
