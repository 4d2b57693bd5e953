/*
 * Quotes one argument by counting each run of backslashes and writing it only when the character
 * after it is known.
 */
#include "tests/support/CommandLineArgument.h"

#ifdef _WIN32
namespace testing_support {

std::wstring CommandLineArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote one backslash becomes three (1 * 2 + 1); before a letter it stays one.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

} // namespace testing_support
#endif
