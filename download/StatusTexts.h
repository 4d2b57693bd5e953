#pragma once
// The texts the fetch writes into its status lines once the transfers run, exactly as users
// know them (spelling included).

#include <string>

namespace download {

struct FetchState;
struct FetchOutcome;

// The label of the megabyte figures while the transfers run.
inline constexpr const char* TotalMbDownloadedLabel = "Total MB downloaded = ";

// The download status line (IDC_DOWNLOAD_STATUS) after each successful download.
std::string DownloadedMapText(int mapsDownloaded, int mapsToFetch);
// The download status line (IDC_DOWNLOAD_STATUS) while a tile waits to be tried again:
// "retrying N38W105 in 4 s (HTTP 503)".
std::string RetryingText(const std::string& code, int seconds, const std::string& reason);
// The processing status line (IDC_PROCESS_STATUS) after each finished worker.
std::string ProcessedMapText(int mapsProcessed, int mapsToFetch);
// The processing status line (IDC_PROCESS_STATUS) at the end of a fetch.
std::string ProcessingCompleteText(int mapsProcessed);
// The download status line (IDC_DOWNLOAD_STATUS) at the end of a canceled fetch.
std::string CanceledText(int mapsDownloaded);
// The processing status line (IDC_PROCESS_STATUS) at the end of a canceled fetch: "Processed 1
// map before operation was canceled." A canceled fetch says nothing is complete.
std::string CanceledProcessText(int mapsProcessed);
// The download status line (IDC_DOWNLOAD_STATUS) at the end of a fetch that ran to its end; empty
// for a combination with no text.
std::string FinalText(int mapsDownloaded, int mapsToFetch, int mapsExisting);

// The download status line at the end of a fetch that ran to its end, when `mapsFailed` tiles
// could not be fetched or processed: the text above with " Download complete." replaced by
// " 1 map could not be fetched." (or "N maps"); with nothing downloaded, "No map could be
// downloaded: " and the first failure's reason. The text above when none failed.
std::string FinalText(int mapsDownloaded, int mapsToFetch, int mapsExisting, int mapsFailed,
                      const std::string& firstFailure);
// The processing status line at the end: "Processed 2 maps ...... 1 map could not be
// processed." when workers failed, else the complete text.
std::string ProcessingEndText(int mapsProcessed, int mapsNotProcessed);

// The two final status texts of a fetch that has ended, from its state and outcome: the
// download status line and the processing status line. A fetch that ran to its end adds to the
// first " 2 not on the server." when the server had no such tiles; a canceled one says only
// that it was canceled.
std::string FinalDownloadText(const FetchState& state, const FetchOutcome& outcome);
std::string FinalProcessText(const FetchState& state, const FetchOutcome& outcome);

// The window's final download line: `text`, then the fetch's tile cache warning as a sentence
// of its own when it has one ("... The tile cache is not used: ...").
std::string WithCacheWarning(const std::string& text, const FetchOutcome& outcome);

} // namespace download
