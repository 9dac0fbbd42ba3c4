// A `main` for a fuzz target built without libFuzzer (the normal GCC build
// and its tests): runs the target's `LLVMFuzzerTestOneInput` once on each
// file named on the command line, and on every file below each folder
// named (sorted, so runs repeat). Arguments beginning with "-" are
// libFuzzer options and are ignored, so the command lines of a libFuzzer
// build (`-runs=0`, `-max_len=N`) work here too.
//
// Exit status: 0 when every input ran; 1 when a named file or folder cannot
// be read or a folder holds no input (a seed set that went missing must not
// pass as a clean run). A fault in the target ends the process as it would
// under libFuzzer (a signal, or a sanitizer report).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
// Optional in a target, as libFuzzer has it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

bool read_input(const fs::path& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

/// The input files a command-line argument names: the file, or the regular
/// files below the folder in path order. False when it names neither.
bool inputs_of(const fs::path& arg, std::vector<fs::path>& files) {
    std::error_code ec;
    if (fs::is_regular_file(arg, ec)) {
        files.push_back(arg);
        return true;
    }
    if (!fs::is_directory(arg, ec)) return false;
    const std::size_t first = files.size();
    for (fs::recursive_directory_iterator it(arg, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    if (ec) return false;
    std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end());
    return files.size() > first;
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    int status = 0;
    std::size_t ran = 0;
    std::vector<uint8_t> data;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        std::vector<fs::path> files;
        if (!inputs_of(argv[i], files)) {
            std::fprintf(stderr, "%s: no input at %s\n", argv[0], argv[i]);
            status = 1;
            continue;
        }
        for (const fs::path& f : files) {
            if (!read_input(f, data)) {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], f.c_str());
                status = 1;
                continue;
            }
            // Standard output may be silenced by the target: the progress goes to standard error.
            std::fprintf(stderr, "%s: running %s (%zu bytes)\n", argv[0], f.c_str(), data.size());
            LLVMFuzzerTestOneInput(data.data(), data.size());
            ++ran;
        }
    }
    std::fprintf(stderr, "%s: %zu inputs ran\n", argv[0], ran);
    return status;
}
