#include "platform/CNumbers.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace platform {

double StrtodClassic(const char* text, char** end) {
#if defined(__MINGW32__) && !defined(_UCRT)
    // The old msvcrt's strtod reads neither "inf" nor "nan", which must be refused as such, not
    // read as 0; mingw-w64's own C99 strtod does, with the "C" locale's point.
    return ::__mingw_strtod(text, end);
#else
    static const _locale_t classic = ::_create_locale(LC_ALL, "C");
    return ::_strtod_l(text, end, classic);
#endif
}

} // namespace platform
