#include "foundation/YAML_File_Cache.h"

#include "foundation/Files.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace {

struct Cached_File {
    std::shared_ptr<const YAML_Document> doc;
    uint64_t last_use = 0;
    /// The file as it was before the read that gave `doc`'s text.
    File_Identity identity;
    /// True when that identity alone tells the file unchanged later: its
    /// change time lay long enough before the read.
    bool settled = false;
};

// The one cache of the process: the parsed documents are immutable once
// published, the map is guarded by the mutex.
struct YAML_File_Cache {
    std::mutex mutex;
    boost::unordered_flat_map<sz::string, Cached_File, Str_Hash, Str_Equal> files;
    uint64_t uses = 0;
};

YAML_File_Cache& cache() {
    static YAML_File_Cache c;
    return c;
}

std::atomic<std::size_t> g_parses{0};
std::atomic<std::size_t> g_reads{0};

/// A document of the status a failed read gives, not kept.
std::shared_ptr<const YAML_Document> unread_document(const sz::string& path, int read_error) {
    auto doc = std::make_shared<YAML_Document>();
    doc->path = path;
    doc->status = read_error == ENOENT || read_error == ENOTDIR ? YAML_Text::k_missing : YAML_Text::k_unreadable;
    return doc;
}

} // namespace

std::shared_ptr<const YAML_Document> shared_yaml_file(const sz::string& path, int* read_error_out) {
    YAML_File_Cache& c = cache();
    // The identity is taken before the read: a change between the two gives
    // a later identity, which the next request sees.
    File_Identity identity;
    const bool identified = file_identity(path, identity);
    if (identified) {
        std::lock_guard lock(c.mutex);
        if (auto it = c.files.find(as_view(path));
            it != c.files.end() && it->second.settled && it->second.identity == identity) {
            it->second.last_use = ++c.uses;
            if (read_error_out) *read_error_out = 0;
            return it->second.doc;
        }
    }
    // Otherwise the bytes are read and compared with the kept text: a file
    // changed on disk in any way is parsed again.
    sz::string text;
    int read_error = 0;
    const bool read = read_file_text(path, text, &read_error);
    g_reads.fetch_add(1, std::memory_order_relaxed);
    if (read_error_out) *read_error_out = read ? 0 : read_error;
    if (!read) {
        std::lock_guard lock(c.mutex);
        if (auto it = c.files.find(as_view(path)); it != c.files.end()) c.files.erase(it);
        return unread_document(path, read_error);
    }
    const bool settled = identified && identity_settled(identity, k_yaml_file_settled_ns);
    {
        std::lock_guard lock(c.mutex);
        if (auto it = c.files.find(as_view(path)); it != c.files.end() && it->second.doc->text == text) {
            it->second.last_use = ++c.uses;
            it->second.identity = identity;
            it->second.settled = settled;
            return it->second.doc;
        }
    }
    auto doc = std::make_shared<YAML_Document>();
    doc->path = path;
    doc->load_text(as_view(text));
    g_parses.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<const YAML_Document> shared = std::move(doc);
    if (shared->status != YAML_Text::k_loaded) return shared;
    std::lock_guard lock(c.mutex);
    if (c.files.size() >= k_yaml_file_cache_entries && c.files.find(as_view(path)) == c.files.end()) {
        auto oldest = c.files.begin();
        for (auto it = c.files.begin(); it != c.files.end(); ++it)
            if (it->second.last_use < oldest->second.last_use) oldest = it;
        c.files.erase(oldest);
    }
    Cached_File& entry = c.files[path];
    entry.doc = shared;
    entry.last_use = ++c.uses;
    entry.identity = identity;
    entry.settled = settled;
    return shared;
}

std::size_t yaml_file_cache_parses() noexcept { return g_parses.load(std::memory_order_relaxed); }

std::size_t yaml_file_cache_reads() noexcept { return g_reads.load(std::memory_order_relaxed); }
