#pragma once
// The texts the fetch writes into its status lines once the transfers run, exactly as users
// know them (spelling included).

#include <string>

// Line 1015 while the transfers run.
inline constexpr const char* TotalMbDownloadedLabel = "Total MB downloaded = ";

// Line 1016 after each successful download.
std::string DownloadedMapText(int mapsDownloaded, int mapsToFetch);
// Line 1024 after each finished worker.
std::string ProcessedMapText(int mapsProcessed, int mapsToFetch);
// Line 1024 at the end of a fetch.
std::string ProcessingCompleteText(int mapsProcessed);
// Line 1016 at the end of a cancelled fetch.
std::string CanceledText(int mapsDownloaded);
// Line 1016 at the end of a fetch that ran to its end; empty for a combination with no text.
std::string FinalText(int mapsDownloaded, int mapsToFetch, int mapsExisting);
