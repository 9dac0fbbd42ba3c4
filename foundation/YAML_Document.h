#pragma once
// YAML files and texts parsed into a small tree of our own. The YAML library
// stays inside YAML_Document.cpp; consumers read `YAML_Node`s: maps (ordered
// key/value pairs), sequences and scalars. A null value ("key:" or "~")
// reads as an empty scalar.
//
// Status of a load: 0 loaded (an empty text too, with a root that has no
// value and no children), -2 file missing, -3 file unreadable or larger than
// 64 MiB, -4 text the parser rejects or nesting deeper than 256 levels.

#include "foundation/Str.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

class YAML_Node {
public:
    enum class Kind : uint8_t { none, scalar, map, seq };

    Kind kind() const noexcept { return kind_; }
    bool valid() const noexcept { return kind_ != Kind::none; }
    bool is_scalar() const noexcept { return kind_ == Kind::scalar; }
    bool is_map() const noexcept { return kind_ == Kind::map; }
    bool is_seq() const noexcept { return kind_ == Kind::seq; }

    /// The scalar text; empty for other kinds.
    const sz::string& val() const noexcept { return value_; }
    std::string_view view() const noexcept { return as_view(value_); }

    /// Child of a map by key (the first one when a key repeats); an invalid
    /// node when absent, so lookups chain: `root["a"]["b"]`.
    const YAML_Node& operator[](std::string_view key) const noexcept;
    /// Child of a map or sequence by position; an invalid node when absent.
    const YAML_Node& at(std::size_t index) const noexcept;
    bool has(std::string_view key) const noexcept { return (*this)[key].valid(); }

    std::size_t size() const noexcept { return children_.size(); }
    /// Key of the i-th child of a map (empty for sequences).
    const sz::string& key_at(std::size_t index) const noexcept;
    const std::vector<std::pair<sz::string, YAML_Node>>& children() const noexcept { return children_; }

    /// Scalar conversions in the "C" locale; false (and `out` unchanged) when
    /// the node is not a scalar or the whole text is not a number.
    bool read(int32_t& out) const noexcept;
    bool read(int64_t& out) const noexcept;
    bool read(float& out) const noexcept;
    bool read(double& out) const noexcept;
    bool read(sz::string& out) const;

    // Building (the parser and documents written by the program).
    static YAML_Node scalar(std::string_view text);
    static YAML_Node map();
    static YAML_Node seq();
    /// Appends a child and returns it; the reference lasts until the next
    /// child is added to this node.
    YAML_Node& add(std::string_view key, YAML_Node child);
    YAML_Node& push(YAML_Node child);

    static const YAML_Node& invalid() noexcept;

private:
    Kind kind_ = Kind::none;
    sz::string value_;
    std::vector<std::pair<sz::string, YAML_Node>> children_;
};

/// A YAML text and its parsed tree.
struct YAML_Text {
    enum : int32_t { k_loaded = 0, k_missing = -2, k_unreadable = -3, k_malformed = -4 };

    sz::string text;
    YAML_Node root;
    int32_t status = 0;
    /// The parser's message when the status is k_malformed.
    sz::string error;
};

/// Which reader parses a text: `any` reads the form `emit_yaml` writes
/// directly and gives every other text to the YAML library (same tree either
/// way, the direct reader being much cheaper); `library` always uses the
/// library (tests compare the two).
enum class YAML_Reader : uint8_t { any, library };

/// Parses a text held in memory (a preset, a state chunk). A leading
/// byte-order mark is dropped.
void parse_yaml_text(YAML_Text& out, std::string_view text, YAML_Reader reader = YAML_Reader::any);
YAML_Text parse_yaml_text(std::string_view text);
/// Releases the tree and the text.
void release_yaml_text(YAML_Text& doc);

/// One YAML file read whole and parsed.
class YAML_Document : public YAML_Text {
public:
    YAML_Document() = default;
    explicit YAML_Document(const sz::string& path);

    /// Reads and parses the file at `path`; the result is the status. After a
    /// failed load the tree is empty, so nothing of an earlier file remains.
    int32_t load();
    /// Parses `content` as the text of the file at `path` (read by the
    /// caller); the result is the status.
    int32_t load_text(std::string_view content);

    sz::string path;
};

/// Writes a tree as block-style YAML (maps and sequences indented by two
/// spaces; scalars quoted when plain style would read differently).
sz::string emit_yaml(const YAML_Node& root);
