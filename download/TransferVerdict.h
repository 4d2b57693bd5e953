#pragma once
// Judging a finished transfer: a tile, no such tile, or a failure with a reason a user
// understands. Derived from what libcurl, the server and the system said; never guessed.

#include "download/ResumeProof.h"
#include "download/TileOutcome.h"

#include <curl/curl.h>

#include <string>

namespace download {

struct TransferFacts {
    CURLcode result = CURLE_OK;
    long status = 0;        // CURLINFO_RESPONSE_CODE
    long connectStatus = 0; // CURLINFO_HTTP_CONNECTCODE: the proxy's answer to CONNECT
    long osError = 0;       // CURLINFO_OS_ERRNO
    int writeError = 0;     // errno of the first failed write of the body
    int closeError = 0;     // errno when the download could not be closed, else 0
    std::string url;
    std::string proxy;  // "host:port", empty when none was used
    std::string caFile; // the extra authority, empty when none
    long stallSeconds = 60;
    std::string errorText;      // libcurl's error buffer
    std::string effectiveUrl;   // CURLINFO_EFFECTIVE_URL: where the last redirect pointed
    bool overLimit = false;     // the body went past the data type's size limit
    bool rangeMismatch = false; // the rest the server sent does not continue the .part
    ResumeFault resumeFault = ResumeFault::None; // how it did not
    bool bodyCutShort = false;                   // what came is less than the file (BodyCheck.h)
    bool resumed = false;                        // the transfer asked for the rest of a .part
    std::string overLimitReason; // what to say then (also for an announced size over it)
    // A tile asked of a coverage service: every tile of it is asked of the same endpoint, so an
    // error status is a refused request, never a tile the server lacks.
    bool coverageService = false;
    std::string errorBody; // the head of an error reply's body; read only to quote it
};

struct TransferVerdict {
    // Pending when the body is the tile's download (a worker judges it next).
    TileOutcome outcome = TileOutcome::Pending;
    std::string reason;
    // A failure of the moment (a connection that failed or broke, a stall, a busy or failing
    // server): worth another attempt. Never set for a failure another attempt would repeat
    // (no such tile, certificate, authorisation, disk, size, a refused redirect).
    bool transient = false;
};

TransferVerdict JudgeTransfer(const TransferFacts& facts);

// The host a URL names ("127.0.0.1", "prd-tnm.s3.amazonaws.com"); the URL itself when it names
// none.
std::string HostOf(const std::string& url);

} // namespace download
