/*
 * Translates resampling methods to names and back through one table, so the two directions cannot
 * disagree.
 */
#include "mosaic/Mosaic.h"

namespace mosaic {

namespace {

constexpr struct {
    Resampling method;
    const char* name;
} Methods[] = {
    {Resampling::Nearest, "nearest"},
    {Resampling::Bilinear, "bilinear"},
    {Resampling::Cubic, "cubic"},
};

} // namespace

const char* ResamplingName(Resampling resampling) {
    for (const auto& method : Methods)
        if (method.method == resampling)
            return method.name;
    // Reached for a value the table lacks; callers get an empty text, not null.
    return "";
}

// The match is exact, case included. An unknown name leaves `resampling` unchanged.
bool ResamplingFromName(const std::string& name, Resampling& resampling) {
    for (const auto& method : Methods)
        if (name == method.name) {
            resampling = method.method;
            return true;
        }
    return false;
}

} // namespace mosaic
