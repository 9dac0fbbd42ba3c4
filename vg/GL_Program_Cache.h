#pragma once
// Linked GL programs kept as the driver's binaries (GL_ARB_get_program_binary,
// core in GL 4.1) in a cache folder, so a later start loads a program instead
// of compiling it. A file is named by the program's name and a key: a hash
// of the driver's identity (vendor, renderer, version) and of the program's
// source texts, so another driver or another text is another file. A file
// that is missing, short, damaged, made by another driver or refused by the
// driver is ignored: the caller compiles from source, and `store` replaces
// the file (written to a temporary file and renamed over it).
//
// One program, with its context current:
//   file = cache.file(name, key)
//   cache.load(program, file, name)  -> k_loaded: done
//   else compile, cache.prepare_link(program), glLinkProgram,
//        cache.store(program, file, key)
// `store` also swaps the program just linked from source for the same
// program read back from its binary: the driver keeps much of its compiler's
// working state with a program linked from source (about 1.3 MB a program on
// llvmpipe), little with one read from a binary.
//
// Handles are GL program names (GLuint); this header needs no GL header.
// Everything runs on the thread whose GL context is current. [main-thread]

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vg {

class GL_Program_Cache {
public:
    /// What `load` found.
    enum class Load {
        k_missing,  ///< no cache, or no file for this key: compile
        k_loaded,   ///< the program is linked from the file
        k_refused,  ///< a file was there but not usable: compile (and store)
    };

    /// Reads the identity and the binary formats of the current context's
    /// driver; `folder` empty: nothing is cached. Log lines carry `log_tag`.
    void setup(std::string_view folder, std::string_view log_tag);
    /// Program binary formats the driver offers (0: nothing is cached).
    int32_t binary_formats() const noexcept { return binary_formats_; }
    /// True when a folder is set and the driver offers a binary format.
    bool active() const noexcept { return !folder_.empty() && binary_formats_ > 0; }

    /// The key of a program: the driver's identity and `texts` in order
    /// (each text counts with its position, "ab" + "c" is not "a" + "bc").
    uint64_t key(std::initializer_list<std::string_view> texts) const noexcept;
    /// "<folder>/<name>-<key in 16 hex digits>.bin"; empty without a folder.
    std::string file(std::string_view name, uint64_t key) const;

    /// Links `program` from `file` when the cache is active and the file
    /// exists. A refused file leaves `program` replaced by a new, empty
    /// program object (a refused binary may leave one in any state) and
    /// logs a line naming `name`.
    Load load(uint32_t& program, const std::string& file, std::string_view name) const;
    /// Asks the driver to keep the binary of `program` retrievable; call
    /// before linking a program that is to be stored.
    void prepare_link(uint32_t program) const;
    /// Writes the binary of the linked `program` to `file` (creating the
    /// folder), then replaces `program` by the program read back from it
    /// (the old one deleted); a binary the driver refuses to read back
    /// leaves the program as it was. True when the file was written.
    bool store(uint32_t& program, const std::string& file, uint64_t key) const;

private:
    /// Links `program` from a cache file; false for a file that is missing,
    /// cut or damaged, or that the driver refuses.
    bool program_from_file(uint32_t program, const std::string& file) const;

    std::string folder_;
    std::string driver_id_;
    std::string log_tag_ = "gl";
    int32_t binary_formats_ = 0;
};

} // namespace vg
