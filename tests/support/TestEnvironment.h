#pragma once
// A sandbox per test: a fresh temporary directory that is the working directory and holds the
// settings store and the tile cache, restored and removed afterwards.

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support {

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    // The folder that holds the settings store (XDG_CONFIG_HOME) during the test.
    std::filesystem::path ConfigHome() const { return m_root / "config"; }
    // The user's cache folder (XDG_CACHE_HOME) during the test: a test never fills the real one.
    std::filesystem::path CacheHome() const { return m_root / "cache-home"; }
    // A folder for tiles, made on demand.
    std::filesystem::path MakeDirectory(const std::string& name) const;
    // The smallest thing of a tile's shape at a result path (relative to the root), so that the
    // existence test takes it as present: a 2 x 2 .hgt, a 1 x 1 GridFloat pair in its folder,
    // a folder holding a file (NLCD), a TIFF header (Copernicus).
    void MakeTileOnDisk(const std::string& resultPath) const;

private:
    std::filesystem::path m_root;
    std::filesystem::path m_previousDirectory;
    std::string m_previousConfigHome;
    bool m_hadConfigHome = false;
    std::string m_previousCacheHome;
    bool m_hadCacheHome = false;
};

// Environment variables, the same on every system.
void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

// Waits until `path` exists (another process's sign that it is ready): false after 30 s.
bool WaitForFile(const std::filesystem::path& path);

// Whether the test runs as a Windows program under Wine, which differs from Windows in a few
// things a test may need (named where a test steps aside for it).
bool UnderWine();

// Whether a test can plant a symbolic link here: Wine's file system makes none.
bool CanMakeSymbolicLinks();

// How many names the file has (hard links), 0 when it cannot be had. The C++ library's own
// answer on Windows is always 1.
std::uintmax_t HardLinkCount(const std::filesystem::path& path);

// Serves the UI thread's queue until it is empty: every posted message is dispatched.
// Returns true when a quit request was taken (and consumed).
bool PumpUntilIdle();

} // namespace testing_support
