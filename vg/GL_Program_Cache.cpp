// The program binary cache: file naming, checked reading and atomic writing.

#include "vg/GL_Program_Cache.h"

#include "vg/GL_Api.h"

#include "foundation/Debug_Log.h"
#include "foundation/Files.h"
#include "foundation/Format.h"

#include <cstring>

namespace vg {

namespace {

/// FNV-1a, 64 bits: names a cache file and checks its payload.
uint64_t fnv1a(std::string_view bytes, uint64_t h = 14695981039346656037ull) noexcept {
    for (const char c : bytes) {
        h ^= static_cast<uint8_t>(c);
        h *= 1099511628211ull;
    }
    return h;
}

/// The head of a cache file; the driver's binary follows it.
struct Cache_Head {
    char magic[8];
    uint32_t format;
    uint32_t length;
    uint64_t key;
    uint64_t payload_hash;
};
constexpr char k_cache_magic[8] = {'O', 'R', 'V', 'A', 'P', 'G', 'B', '1'};
/// Larger binaries are neither written nor read.
constexpr uint32_t k_max_binary = 16u << 20;

bool program_linked(GLuint program) {
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}

const char* gl_text(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

void GL_Program_Cache::setup(std::string_view folder, std::string_view log_tag) {
    folder_ = folder;
    log_tag_ = log_tag;
    driver_id_ = gl_text(GL_VENDOR);
    driver_id_ += "|";
    driver_id_ += gl_text(GL_RENDERER);
    driver_id_ += "|";
    driver_id_ += gl_text(GL_VERSION);
    // Program binaries: core in GL 4.1, else the extension; a driver may
    // offer no format at all (then nothing is cached).
    binary_formats_ = 0;
    if (epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary")) {
        GLint n = 0;
        glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &n);
        (void)glGetError();
        binary_formats_ = n > 0 ? n : 0;
    }
    if (binary_formats_ == 0) dlog().print_tag(log_tag_, 1, "program binaries: not offered by the driver, no cache");
}

uint64_t GL_Program_Cache::key(std::initializer_list<std::string_view> texts) const noexcept {
    uint64_t h = fnv1a(driver_id_);
    for (const std::string_view text : texts) h = fnv1a(text, fnv1a(std::string_view("\0", 1), h));
    return h;
}

std::string GL_Program_Cache::file(std::string_view name, uint64_t key) const {
    if (folder_.empty()) return {};
    const sz::string path = format_str("%s/%.*s-%016llx.bin", folder_.c_str(), static_cast<int>(name.size()),
                                       name.data(), static_cast<unsigned long long>(key));
    return std::string(::as_view(path));
}

bool GL_Program_Cache::program_from_file(uint32_t program, const std::string& file) const {
    sz::string bytes;
    Cache_Head head{};
    const bool read = read_file_text(sz::string(file), bytes) && bytes.size() >= sizeof head;
    if (read) std::memcpy(&head, bytes.data(), sizeof head);
    const std::string_view payload =
        read ? std::string_view(bytes.data() + sizeof head, bytes.size() - sizeof head) : std::string_view();
    // The name holds the key; the head repeats it and guards the payload,
    // so a cut or damaged file never reaches the driver.
    const sz::string name = format_str("-%016llx.bin", static_cast<unsigned long long>(head.key));
    const bool sound = read && std::memcmp(head.magic, k_cache_magic, sizeof k_cache_magic) == 0 &&
                       head.length == payload.size() && head.length > 0 && head.length <= k_max_binary &&
                       std::string_view(file).ends_with(::as_view(name)) && fnv1a(payload) == head.payload_hash;
    if (!sound) return false;
    (void)glGetError();
    glProgramBinary(program, head.format, payload.data(), static_cast<GLsizei>(payload.size()));
    return glGetError() == GL_NO_ERROR && program_linked(program);
}

GL_Program_Cache::Load GL_Program_Cache::load(uint32_t& program, const std::string& file,
                                              std::string_view name) const {
    if (file.empty() || !active() || !path_exists(sz::string(file))) return Load::k_missing;
    if (program_from_file(program, file)) {
        dlog().print_tag(log_tag_, 1, "[%.*s] from the program cache", static_cast<int>(name.size()), name.data());
        return Load::k_loaded;
    }
    dlog().print_tag(log_tag_, 0, "[%.*s] cached program not usable, compiled again: %s", static_cast<int>(name.size()),
                     name.data(), file.c_str());
    // A refused binary may leave the program object in any state: start over.
    glDeleteProgram(program);
    (void)glGetError();
    program = glCreateProgram();
    return Load::k_refused;
}

void GL_Program_Cache::prepare_link(uint32_t program) const {
    if (active()) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
}

bool GL_Program_Cache::store(uint32_t& program, const std::string& file, uint64_t key) const {
    if (file.empty() || !active()) return false;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (glGetError() != GL_NO_ERROR || length <= 0 || static_cast<uint32_t>(length) > k_max_binary) return false;
    std::string bytes(sizeof(Cache_Head) + static_cast<std::size_t>(length), '\0');
    GLsizei got = 0;
    GLenum format = 0;
    glGetProgramBinary(program, length, &got, &format, bytes.data() + sizeof(Cache_Head));
    if (glGetError() != GL_NO_ERROR || got <= 0 || got > length) return false;
    bytes.resize(sizeof(Cache_Head) + static_cast<std::size_t>(got));
    Cache_Head head{};
    std::memcpy(head.magic, k_cache_magic, sizeof k_cache_magic);
    head.format = format;
    head.length = static_cast<uint32_t>(got);
    head.key = key;
    head.payload_hash = fnv1a(std::string_view(bytes).substr(sizeof head));
    std::memcpy(bytes.data(), &head, sizeof head);
    const sz::string folder(folder_);
    if ((!dir_exists(folder) && !create_dirs(folder)) || !write_file_text(sz::string(file), bytes)) {
        dlog().print_tag(log_tag_, 1, "program cache not written: %s", file.c_str());
        return false;
    }
    // The same program read back from the binary just written, without the
    // compiler's state; the compiled one stays when the driver refuses it.
    const GLuint lean = glCreateProgram();
    if (lean != 0 && program_from_file(lean, file)) {
        glDeleteProgram(program);
        program = lean;
    } else if (lean != 0) {
        glDeleteProgram(lean);
    }
    (void)glGetError();
    return true;
}

} // namespace vg
