/*
 * Parses numbers in the C locale, so the decimal mark stays a point.
 */
#include "platform/CNumbers.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace platform {

double StrtodClassic(const char* text, char** end) {
    static const locale_t classic = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    return ::strtod_l(text, end, classic);
}

} // namespace platform
