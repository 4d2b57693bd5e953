#include "download/StatusTexts.h"

#include <cstdio>
#include <sstream>

namespace {

template <std::size_t Size, typename... Args> std::string Format(const char* format, Args... args) {
    char buffer[Size];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

} // namespace

std::string DownloadedMapText(int mapsDownloaded, int mapsToFetch) {
    return Format<48>("Downloaded map %d of %d", mapsDownloaded, mapsToFetch);
}

std::string ProcessedMapText(int mapsProcessed, int mapsToFetch) {
    std::ostringstream text;
    text << "Processed map " << mapsProcessed << " of " << mapsToFetch;
    return text.str();
}

std::string ProcessingCompleteText(int mapsProcessed) {
    std::ostringstream text;
    text << "Processed " << mapsProcessed
         << (mapsProcessed == 1 ? " map ...... Processing complete."
                                : " maps ...... Processing complete.");
    return text.str();
}

std::string CanceledText(int mapsDownloaded) {
    return Format<128>("Downloaded %d maps before operation was canceled.", mapsDownloaded);
}

std::string FinalText(int mapsDownloaded, int mapsToFetch, int mapsExisting) {
    const int d = mapsDownloaded, t = mapsToFetch, x = mapsExisting;
    if (d == 0 && t == 0 && x == 0)
        return "Nothing found for the area specified.";
    if (x > 0 && d == 0 && t == 0)
        return Format<128>("These %d maps have already been downloaded.", x);
    if (x > 0 && d > 0 && t > 0)
        return Format<128>("Downloaded map %d of %d. %d maps already existed... Download complete.",
                           d, t, x);
    if (x == 0 && d > 0 && t > 0)
        return Format<128>("Downloaded map %d of %d ...... Download complete.", d, t);
    return "";
}
