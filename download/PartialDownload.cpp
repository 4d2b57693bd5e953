#include "download/PartialDownload.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace download {

namespace {

// A validator is one header value; anything longer or with a line break is no validator.
constexpr std::size_t MaxValidator = 1024;

} // namespace

std::string PartName(const std::string& fileName) {
    return fileName + ".part";
}

std::string ValidatorName(const std::string& fileName) {
    return fileName + ".part.validator";
}

ResumePoint FindResumePoint(const std::string& fileName) {
    ResumePoint point;
    struct stat part {};
    if (::stat(PartName(fileName).c_str(), &part) != 0 || !S_ISREG(part.st_mode) ||
        part.st_size <= 0)
        return point;
    std::ifstream in(ValidatorName(fileName), std::ios::binary);
    std::string validator;
    if (!in || !std::getline(in, validator) || validator.empty() || validator.size() > MaxValidator)
        return point;
    point.offset = part.st_size;
    point.validator = validator;
    return point;
}

bool KeepValidator(const std::string& fileName, const std::string& validator) {
    const std::string name = ValidatorName(fileName);
    if (validator.empty() || validator.size() > MaxValidator ||
        validator.find_first_of("\r\n") != std::string::npos) {
        std::remove(name.c_str());
        return true;
    }
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << validator << '\n';
    out.close();
    return static_cast<bool>(out);
}

void RemovePartial(const std::string& fileName) {
    std::remove(PartName(fileName).c_str());
    std::remove(ValidatorName(fileName).c_str());
}

int CompletePartial(const std::string& fileName) {
    if (std::rename(PartName(fileName).c_str(), fileName.c_str()) != 0)
        return errno != 0 ? errno : EIO;
    std::remove(ValidatorName(fileName).c_str());
    return 0;
}

} // namespace download
