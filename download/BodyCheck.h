#pragma once
// Whether a body that libcurl took for complete is all of the file. A body without a length
// ends where the server closed the connection, so one cut on the way looks complete; the
// file's own form tells: a TIFF's directories list blocks past its end, a ZIP archive lacks
// its closing record. A cut body is a failure of the moment, tried again like a reset.

#include <string>

namespace download {

struct TransferAttempt;

// For the whole-file transfer of `fileName` that just ended with a 2xx answer: its .part is
// shorter than the file the answer described, or, described by no length, is a TIFF or ZIP
// archive cut short.
bool BodyCutShort(const TransferAttempt& transfer, const std::string& fileName);

} // namespace download
