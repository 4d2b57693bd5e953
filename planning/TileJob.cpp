/*
 * Guesses download sizes and copies jobs by hand, because the atomic flags leave TileJob without a
 * default copy.
 */
#include "planning/TileJob.h"

std::int64_t EstimatedBytes(DataType type) {
    switch (type) {
    case Srtm1:
        return 10'000'000;
    case Ned1:
        return 35'000'000;
    case Ned13:
        return 300'000'000;
    case Nlcd2021:
        return 30'000'000;
    }
    return 0;
}

// The copy holds the same `file` and `easyHandle` pointers, so only one of the two jobs may close
// them. The fields are read one after another, not as one snapshot, so no transfer or worker may
// be writing to `other` meanwhile.
TileJob::TileJob(const TileJob& other)
    : url(other.url), fileName(other.fileName), file(other.file),
      bytesReceived(other.bytesReceived), bytesExpected(other.bytesExpected),
      finished(other.finished), downloaded(other.downloaded),
      processed(other.processed.load(std::memory_order_acquire)), inTransfer(other.inTransfer),
      workerRunning(other.workerRunning.load(std::memory_order_acquire)),
      easyHandle(other.easyHandle), dataType(other.dataType), notifyWindow(other.notifyWindow) {
}

TileJob& TileJob::operator=(const TileJob& other) {
    url = other.url;
    fileName = other.fileName;
    file = other.file;
    bytesReceived = other.bytesReceived;
    bytesExpected = other.bytesExpected;
    finished = other.finished;
    downloaded = other.downloaded;
    // An atomic can't be assigned from another atomic, hence a load and a store.
    processed.store(other.processed.load(std::memory_order_acquire), std::memory_order_release);
    inTransfer = other.inTransfer;
    workerRunning.store(other.workerRunning.load(std::memory_order_acquire),
                        std::memory_order_release);
    easyHandle = other.easyHandle;
    dataType = other.dataType;
    notifyWindow = other.notifyWindow;
    return *this;
}
