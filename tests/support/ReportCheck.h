#pragma once
// Reading kestrune-fetch reports in tests: parsed as JSON, and checked against the schema the
// repository publishes (by tests/cli/validate_report.py, with python3-jsonschema).

#include "tests/support/HostProgram.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace testing_support {

inline nlohmann::json LoadReport(const std::filesystem::path& path) {
    return nlohmann::json::parse(fixtures::ReadFileBytes(path));
}

// The report's tile of that code and product (product empty: any); a null value when none.
inline nlohmann::json ReportTile(const nlohmann::json& report, const std::string& code,
                                 const std::string& product = {}) {
    for (const nlohmann::json& tile : report.at("tiles"))
        if (tile.at("code") == code && (product.empty() || tile.at("product") == product))
            return tile;
    return nullptr;
}

inline ::testing::AssertionResult ReportIsValid(const std::filesystem::path& path) {
    try {
        fixtures::RunProgram({"python3", KESTRUNE_SOURCE_DIR "/tests/cli/validate_report.py",
                              KESTRUNE_SOURCE_DIR "/cli/report.schema.json", HostPath(path)});
    } catch (const std::exception&) {
        return ::testing::AssertionFailure() << path << " does not follow the schema:\n"
                                             << fixtures::ReadFileBytes(path);
    }
    return ::testing::AssertionSuccess();
}

} // namespace testing_support
