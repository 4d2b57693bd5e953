#include "cli/Report.h"

#include "planning/DataType.h"
#include "platform/ErrorText.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace download;

namespace cli {

namespace {

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

} // namespace

std::string JsonString(const std::string& text) {
    return Quoted(text);
}

std::string ReportJson(const FetchOutcome& outcome, const std::string& moreMembers) {
    const planning::Area& box = outcome.area;
    std::string json = "{\n  \"box\": {\"south\": " + Number(box.south) +
                       ", \"north\": " + Number(box.north) + ", \"west\": " + Number(box.west) +
                       ", \"east\": " + Number(box.east) + "},\n";
    // Every product of the run, in plan order ("srtm1,ned1" for two).
    std::string types(ProductShortName(outcome.dataType));
    for (const TileResult& tile : outcome.tiles) {
        const std::string name(ProductShortName(tile.plan.dataType));
        if (("," + types + ",").find("," + name + ",") == std::string::npos)
            types += "," + name;
    }
    json += "  \"type\": " + Quoted(types) + ",\n";
    json += "  \"source\": " + Quoted(outcome.source) + ",\n";
    json += std::string("  \"cancelled\": ") + (outcome.cancelled ? "true" : "false") + ",\n";

    std::int64_t bytes = 0;
    for (const TileResult& tile : outcome.tiles)
        bytes += tile.bytes;
    json += "  \"totals\": {\"tiles\": " + std::to_string(outcome.tiles.size());
    for (TileOutcome kind :
         {TileOutcome::Present, TileOutcome::Processed, TileOutcome::NotOnServer,
          TileOutcome::TransferFailed, TileOutcome::ProcessingFailed, TileOutcome::Cancelled})
        json += ", " + Quoted(OutcomeKey(kind)) + ": " + std::to_string(outcome.Count(kind));
    json += ", \"bytes\": " + std::to_string(bytes) + "},\n";

    if (!moreMembers.empty())
        json += "  " + moreMembers + ",\n";
    json += "  \"tiles\": [";
    const char* separator = "\n";
    for (const TileResult& tile : outcome.tiles) {
        json += separator;
        separator = ",\n";
        json += "    {\"code\": " + Quoted(tile.plan.code) + ", \"url\": " + Quoted(tile.plan.url) +
                ", \"outcome\": " + Quoted(OutcomeKey(tile.outcome)) +
                ", \"reason\": " + Quoted(tile.reason) +
                ", \"httpStatus\": " + std::to_string(tile.httpStatus) +
                ", \"bytes\": " + std::to_string(tile.bytes) +
                ", \"seconds\": " + Number(tile.seconds) +
                ", \"attempts\": " + std::to_string(tile.attempts) + ", \"results\": [";
        for (std::size_t i = 0; i < tile.resultPaths.size(); ++i)
            json += (i ? ", " : "") + Quoted(tile.resultPaths[i]);
        json += "]}";
    }
    json += outcome.tiles.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return json;
}

std::optional<std::string> WriteReport(const std::string& path, const FetchOutcome& outcome,
                                       const std::string& moreMembers) {
    const std::string json = ReportJson(outcome, moreMembers);
    const std::string temporary = path + ".part-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return platform::ErrorReason(errno);
    std::size_t done = 0;
    int error = 0;
    while (done < json.size()) {
        const ssize_t written = ::write(fd, json.data() + done, json.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return platform::ErrorReason(error);
    }
    return std::nullopt;
}

} // namespace cli
