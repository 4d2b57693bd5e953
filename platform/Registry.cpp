#include "platform/Registry.h"

#include "platform/FileLock.h"
#include "platform/RegistryFile.h"
#include "platform/RegistryFormat.h"
#include "platform/SystemRegistry.h"
#include "platform/UserFolders.h"
#include "platform/Utf8Path.h"

#include <mutex>

namespace platform {
namespace {

namespace fs = std::filesystem;
using detail::Store;

struct LoadedStore {
    Store store;
    bool damaged = false; // something is there that this store cannot give back in full
    std::string problem;
};

LoadedStore LoadStore(const fs::path& path) {
    LoadedStore loaded;
    detail::FileContent file = detail::ReadStoreFile(path, kRegistryMaxBytes);
    if (file.state == detail::FileState::Missing)
        return loaded;
    if (file.state == detail::FileState::Refused) {
        loaded.damaged = true;
        loaded.problem = file.problem;
        return loaded;
    }
    detail::ParsedStore parsed = detail::ParseStore(file.text);
    loaded.store = std::move(parsed.store);
    if (!parsed.badLines.empty()) {
        loaded.damaged = true;
        loaded.problem =
            path.string() + ": skipped " + (parsed.badLines.size() == 1 ? "line " : "lines ");
        for (std::size_t i = 0; i < parsed.badLines.size() && i < 10; ++i)
            loaded.problem += (i ? ", " : "") + std::to_string(parsed.badLines[i]);
        if (parsed.badLines.size() > 10)
            loaded.problem += " and " + std::to_string(parsed.badLines.size() - 10) + " more";
        loaded.problem += ", which hold no setting";
    }
    return loaded;
}

// The store as this process last read or wrote it. The UI thread is its only user today; the
// mutex keeps a second thread (a worker, a test) from tearing it.
struct Snapshot {
    bool taken = false;
    fs::path path;
    Store store;
    std::string problem;
};

std::mutex g_snapshotMutex;
Snapshot g_snapshot;

// The caller holds g_snapshotMutex.
const Store& CurrentStore() {
    const fs::path path = RegistryFilePath();
    if (!g_snapshot.taken || g_snapshot.path != path) {
        LoadedStore loaded = LoadStore(path);
        g_snapshot = Snapshot{true, path, std::move(loaded.store), std::move(loaded.problem)};
    }
    return g_snapshot.store;
}

// Holds an exclusive lock on the store's lock file, so that two programs writing at once do
// not lose each other's values. A lock that cannot be had (a read-only folder) does not stop
// the write: it fails, or not, on its own.
class StoreLock {
public:
    explicit StoreLock(const fs::path& dir) {
        (void)m_lock.Take(Utf8FromPath(dir / "settings.lock"));
    }

private:
    FileLock m_lock;
};

// Reads the file afresh, changes and writes back the whole store under the lock; the snapshot
// becomes what was written.
template <typename Change> RegStatus UpdateStore(Change change) {
    const fs::path path = RegistryFilePath();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return RegStatus::Failed;
    StoreLock lock(path.parent_path());
    LoadedStore loaded = LoadStore(path);
    change(loaded.store);
    const std::string content = detail::SerializeStore(loaded.store);
    if (content.size() > kRegistryMaxBytes)
        return RegStatus::Failed;
    if (loaded.damaged) {
        // Keep what we could not read: the user may want it back.
        fs::path kept;
        if (!detail::KeepDamagedCopy(path, kept))
            return RegStatus::Failed;
        loaded.problem += "; kept as " + kept.string();
    }
    if (!detail::WriteFileAtomically(path, content))
        return RegStatus::Failed;
    std::lock_guard guard(g_snapshotMutex);
    // A clean write does not hide what an earlier read of the same file found.
    if (loaded.problem.empty() && g_snapshot.taken && g_snapshot.path == path)
        loaded.problem = std::move(g_snapshot.problem);
    g_snapshot = Snapshot{true, path, std::move(loaded.store), std::move(loaded.problem)};
    return RegStatus::Ok;
}

} // namespace

fs::path RegistryFilePath() {
    return UserConfigFolder() / "kestrune" / "settings.conf";
}

std::string RegistryProblem() {
    std::lock_guard guard(g_snapshotMutex);
    return g_snapshot.problem;
}

RegStatus RegOpenKey(const std::string& keyPath, RegAccess access, RegistryKey& key) {
    (void)access;
    key = RegistryKey();
    if (detail::SystemRegistry* system = detail::InUseSystemRegistry()) {
        const RegStatus status = system->Open(keyPath, false, key.m_system);
        key.m_open = status == RegStatus::Ok;
        return status;
    }
    std::lock_guard guard(g_snapshotMutex);
    const Store& store = CurrentStore();
    auto it = store.find(keyPath);
    if (it == store.end())
        return RegStatus::NotFound;
    key.m_open = true;
    key.m_path = keyPath;
    key.m_values = it->second;
    return RegStatus::Ok;
}

RegStatus RegCreateKey(const std::string& keyPath, RegistryKey& key) {
    key = RegistryKey();
    if (detail::SystemRegistry* system = detail::InUseSystemRegistry()) {
        const RegStatus status = system->Open(keyPath, true, key.m_system);
        key.m_open = status == RegStatus::Ok;
        return status;
    }
    Store snapshot;
    const RegStatus status = UpdateStore([&](Store& store) {
        store[keyPath];
        snapshot = store;
    });
    if (status != RegStatus::Ok)
        return status;
    key.m_open = true;
    key.m_path = keyPath;
    key.m_values = snapshot[keyPath];
    return RegStatus::Ok;
}

RegStatus RegQueryValue(const RegistryKey& key, const std::string& name, std::string& data,
                        std::size_t bufferSize) {
    data.clear();
    if (!key.m_open)
        return RegStatus::Failed;
    if (key.m_system) {
        detail::SystemRegistry* system = detail::InUseSystemRegistry();
        return system ? system->Query(key.m_system.get(), name, data, bufferSize)
                      : RegStatus::Failed;
    }
    auto it = key.m_values.find(name);
    if (it == key.m_values.end())
        return RegStatus::NotFound;
    if (it->second.size() > bufferSize)
        return RegStatus::Failed;
    data = it->second;
    return RegStatus::Ok;
}

RegStatus RegSetValue(RegistryKey& key, const std::string& name, const std::string& text) {
    if (!key.m_open)
        return RegStatus::Failed;
    if (key.m_system) {
        detail::SystemRegistry* system = detail::InUseSystemRegistry();
        return system ? system->Set(key.m_system.get(), name, text) : RegStatus::Failed;
    }
    const RegStatus status = UpdateStore([&](Store& store) { store[key.m_path][name] = text; });
    if (status == RegStatus::Ok)
        key.m_values[name] = text;
    return status;
}

void RegCloseKey(RegistryKey& key) {
    key = RegistryKey();
}

} // namespace platform
