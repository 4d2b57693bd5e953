#pragma once
// Owners for libcurl's handles and for C streams. A transfer's record holds its easy handle and
// its file in these from its set-up to its end, so every exit frees them.

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace download {

struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

struct MultiHandleDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiHandleDeleter>;

struct FileDeleter {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileDeleter>;

} // namespace download
