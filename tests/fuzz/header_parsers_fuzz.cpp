// Any bytes as response header values and lines: the parsers and the header callback must
// neither crash, nor throw, nor read outside what they were given. Built as a libFuzzer target
// by scripts/fuzz.sh (the parsers alone), and driven with generated inputs by
// header_parsers_run.cpp in every test run (the header callback too).

#include "download/HeaderValues.h"
#include "download/RetryPolicy.h"
#ifdef KESTRUNE_FUZZ_HEADER_CALLBACK
#include "download/Transfer.h"
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace download;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ContentRange range = ParseContentRange(text);
    if (range.first >= 0 &&
        (range.last < range.first || (range.total >= 0 && range.last >= range.total)))
        __builtin_trap();
    (void)ParseContentLength(text);
    (void)ValidatorValue(text);
    (void)ParseStatusLine(text);
    (void)ParseRetryAfter(std::string(text), 784111777);

#ifdef KESTRUNE_FUZZ_HEADER_CALLBACK
    // The header callback over the same bytes cut into lines, as a range piece's transfer so
    // that the end of the headers only judges and writes nothing.
    TileTransfer transfer;
    transfer.piece.first = 0;
    transfer.piece.last = 9;
    transfer.piece.total = 10;
    std::string copy(text);
    std::size_t start = 0;
    while (start < copy.size()) {
        std::size_t end = copy.find('\n', start);
        end = end == std::string::npos ? copy.size() : end + 1;
        (void)ReadHeader(copy.data() + start, 1, end - start, &transfer);
        start = end;
    }
#endif
    return 0;
}
