#pragma once
// What every fuzz target shares: a throw-away folder below the system's
// temporary folder with the XDG folders pointed into it (nothing of the
// user's data is read or written), standard output silenced (the loaders'
// log lines would drown libFuzzer's own output, which goes to standard
// error; ORVA_FUZZ_VERBOSE=1 keeps them), and file helpers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

class Fuzz_Env {
public:
    Fuzz_Env();
    ~Fuzz_Env();
    Fuzz_Env(const Fuzz_Env&) = delete;
    Fuzz_Env& operator=(const Fuzz_Env&) = delete;

    const std::string& root() const { return root_; }
    std::string path(std::string_view rel) const { return root_ + "/" + std::string(rel); }
    /// Writes a file below the folder (parent folders made); false on failure.
    bool write(std::string_view rel, std::string_view text) const;

private:
    std::string root_;
};

/// Copies a folder tree; false on failure.
bool copy_tree(const std::string& from, const std::string& to);
/// The whole content of a file ("" when it cannot be read).
std::string read_text(const std::string& path);

} // namespace fuzz
