// Drives the header fuzz target with inputs generated from a fixed seed, so that every test
// run (under AddressSanitizer and UndefinedBehaviorSanitizer) tries the same many thousand odd
// headers in a second or two: pieces of real headers, digits, signs, separators, blanks, line
// ends, control and high bytes, put together at random.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

// Builds random strings from header fragments and raw bytes and hands each one to the fuzz target,
// taking the place of libFuzzer's own driver. No result is checked here: a broken rule ends the
// process inside the target, by its trap for one, so reaching the last line is the pass. A single
// generator feeds every draw, which makes each input depend on all the draws before it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main() {
    // The two long numbers sit at the edges of 64-bit integers: 2^64, one more than unsigned
    // holds, and 2^63 - 1, the largest signed value. The NUL needs the count constructor, since a
    // plain literal would end at it and add nothing.
    const std::vector<std::string> pieces = {"bytes ",
                                             "BYTES ",
                                             "-",
                                             "/",
                                             "*",
                                             " ",
                                             "\t",
                                             "\r",
                                             "\n",
                                             "\r\n",
                                             "0",
                                             "1",
                                             "9",
                                             "18446744073709551616",
                                             "9223372036854775807",
                                             "-1",
                                             "+",
                                             "0x1f",
                                             "e9",
                                             ",",
                                             ";",
                                             "\"",
                                             "W/\"",
                                             "HTTP/1.1 ",
                                             "HTTP/2 206",
                                             "200",
                                             "416",
                                             "Content-Range:",
                                             "Content-Length:",
                                             "ETag:",
                                             "Last-Modified:",
                                             "Retry-After:",
                                             "Accept-Ranges: bytes",
                                             ":",
                                             "Sun, 06 Nov 1994 08:49:37 GMT",
                                             "\x1b[2J",
                                             std::string(1, '\0'),
                                             "\xff\xfe",
                                             "\x7f"};
    // The standard fixes this engine's sequence for a given seed, but not how
    // uniform_int_distribution uses it, so another standard library may build other inputs.
    std::mt19937 generator(19);
    constexpr int Inputs = 200000;
    for (int i = 0; i < Inputs; ++i) {
        std::string input;
        // Both bounds are included, so about one input in thirteen is empty.
        const int count = std::uniform_int_distribution<int>(0, 12)(generator);
        for (int p = 0; p < count; ++p) {
            if (generator() % 8 == 0)
                input += static_cast<char>(generator() & 0xff);
            else
                input += pieces[generator() % pieces.size()];
        }
        // The length is passed along, so a NUL inside the input does not cut it short.
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
    std::printf("%d generated header inputs parsed\n", Inputs);
    return 0;
}
