/*
 * Gives a fuzz process its own scratch folder and redirects the process to it. The constructor
 * makes the folder, then changes process-wide state, the XDG variables and descriptor 1, which the
 * destructor does not put back; construct it before code that reads those variables. The folder
 * goes in the destructor or, for an object never destroyed, in the exit handler.
 */
#include "Fuzz_Env.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// The targets keep their state for the whole process and libFuzzer ends it
// with exit(): the folders are removed by an exit handler.
std::vector<std::string>& roots_to_remove() {
    static std::vector<std::string> roots;
    return roots;
}

void remove_roots() {
    std::error_code ec;
    for (const std::string& r : roots_to_remove()) fs::remove_all(r, ec);
}

} // namespace

Fuzz_Env::Fuzz_Env() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "orva-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern then holds the real name.
    if (ec || !::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "fuzz: cannot make a temporary folder\n");
        std::abort();
    }
    root_ = pattern;
    // Registered once, while the list is empty. The call also builds the static list first, so the
    // handler runs before the list is destroyed.
    if (roots_to_remove().empty()) std::atexit(remove_roots);
    roots_to_remove().push_back(root_);
    ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    const char* verbose = std::getenv("ORVA_FUZZ_VERBOSE");
    if (!verbose || std::string_view(verbose) != "1") {
        // Text still buffered would otherwise end up in /dev/null after the dup2.
        std::fflush(stdout);
        const int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::close(null_fd);
        }
    }
}

Fuzz_Env::~Fuzz_Env() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

bool Fuzz_Env::write(std::string_view rel, std::string_view text) const {
    const fs::path p(path(rel));
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

bool copy_tree(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// A missing file and an empty one both give "", so callers cannot tell them apart.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace fuzz
