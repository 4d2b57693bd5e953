/*
 * Turns the counts and outcome of a fetch into status line sentences, keeping no state between
 * calls. The texts shown while a fetch runs take plain counts. The final ones read FetchState and
 * FetchOutcome and pass the counts down: FinalDownloadText to the longer FinalText, which reworks
 * the shorter one's sentence, and FinalProcessText to ProcessingEndText. Some steps rely on the
 * exact wording built elsewhere, so a changed sentence can break the text assembled from it.
 */
#include "download/StatusTexts.h"

#include "download/FetchState.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace download {

namespace {

template <std::size_t Size, typename... Args> std::string Format(const char* format, Args... args) {
    // snprintf cuts a longer text at Size - 1 characters, so Size must cover the widest numbers:
    // "Downloaded map %d of %d" has 19 fixed characters and two ints of up to 11, 41 in all,
    // within 48.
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

std::string CanceledProcessText(int mapsProcessed) {
    return "Processed " + std::to_string(mapsProcessed) + (mapsProcessed == 1 ? " map" : " maps") +
           " before operation was canceled.";
}

std::string FinalText(int mapsDownloaded, int mapsToFetch, int mapsExisting) {
    const int d = mapsDownloaded, t = mapsToFetch, x = mapsExisting;
    // The four conditions exclude one another. Counts that meet none, such as 0 downloaded of 3
    // with none existing, give the empty text, which FinalDownloadText allows for.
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

namespace {

std::string Maps(int count) {
    return std::to_string(count) + (count == 1 ? " map" : " maps");
}

} // namespace

std::string FinalText(int mapsDownloaded, int mapsToFetch, int mapsExisting, int mapsFailed,
                      const std::string& firstFailure) {
    if (mapsFailed == 0)
        return FinalText(mapsDownloaded, mapsToFetch, mapsExisting);
    if (mapsDownloaded == 0)
        return "No map could be downloaded: " + firstFailure + ".";
    // With 2 of 3 downloaded and 1 failed, "Downloaded map 2 of 3 ...... Download complete."
    // becomes "Downloaded map 2 of 3 ...... 1 map could not be fetched."
    std::string text = FinalText(mapsDownloaded, mapsToFetch, mapsExisting);
    const std::string complete = " Download complete.";
    // The length test comes first because the unsigned subtraction would wrap for a shorter text.
    if (text.size() >= complete.size() &&
        text.compare(text.size() - complete.size(), complete.size(), complete) == 0)
        text.resize(text.size() - complete.size());
    return text + " " + Maps(mapsFailed) + " could not be fetched.";
}

std::string ProcessingEndText(int mapsProcessed, int mapsNotProcessed) {
    if (mapsNotProcessed == 0)
        return ProcessingCompleteText(mapsProcessed);
    return "Processed " + Maps(mapsProcessed) + " ...... " + Maps(mapsNotProcessed) +
           " could not be processed.";
}

std::string FinalDownloadText(const FetchState& f, const FetchOutcome& outcome) {
    if (outcome.cancelled)
        return CanceledText(f.m_mapsDownloaded);
    // A body that proved to be no tile (a sign-in page, a broken archive) counts among the maps
    // that could not be fetched, so not among those downloaded as well.
    std::string text =
        FinalText(f.m_mapsDownloaded - f.m_processingFailed, f.m_mapsToFetch, f.m_mapsExisting,
                  f.m_transfersFailed + f.m_processingFailed, outcome.FirstFailure());
    // They leave the plan's count, so without this the text would not add up to the box.
    const auto absent =
        std::count_if(outcome.tiles.begin(), outcome.tiles.end(), [](const TileResult& tile) {
            return tile.outcome == TileOutcome::NotOnServer;
        });
    // An empty text gets no separating space, so the line never starts with one.
    if (absent > 0)
        text += (text.empty() ? "" : " ") + std::to_string(absent) + " not on the server.";
    return text;
}

std::string WithCacheWarning(const std::string& text, const FetchOutcome& outcome) {
    // Both forms of the warning begin with a lower-case "the", which lets the first letter be
    // overwritten below; a new form must begin so too.
    std::string warning = CacheWarning(outcome);
    if (warning.empty())
        return text;
    warning[0] = 'T'; // "the tile cache ..." begins a sentence here
    return (text.empty() ? "" : text + " ") + warning + ".";
}

std::string FinalProcessText(const FetchState& f, const FetchOutcome& outcome) {
    if (outcome.cancelled)
        return CanceledProcessText(f.m_mapsProcessed);
    // A tile whose processing failed is counted here and also among those not fetched in the
    // download line.
    return ProcessingEndText(f.m_mapsProcessed, f.m_processingFailed);
}

std::string RetryingText(const std::string& code, int seconds, const std::string& reason) {
    return "retrying " + code + " in " + std::to_string(seconds) + " s (" + reason + ")";
}

} // namespace download
