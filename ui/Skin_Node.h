#pragma once
// Reading the UI definition: a skin node is a light reference into a loaded
// YAML tree, and the readers below find values under it by "/"-separated
// paths with one level of template expansion (a view entry's "template" key
// names a template file whose keys stand in for the ones the entry leaves
// out).
//
// Path rules: a path is split at "/", each component trimmed of white space,
// empty components dropped (so "a//b", "/a/b/" and " a / b " are the same
// path). Components match map keys byte for byte; a sequence is never entered
// by a path.
//
// Nothing here is an error for a missing value: a path that leads nowhere
// gives the invalid node, an empty text, 0, an empty list or the caller's
// default. A value that is present but not a number where a number is asked
// for, and a sequence where one value is read (`key: [a]` for a text or a
// number), give 0 or an empty text (the default for `read_val1_def`), an
// "error" line under the tag "skin" naming the file and the path, and one
// more count in the definition's `read_errors` (the skin checker counts them
// as errors); they never throw.
//
// A skin node is usable while the document it came from is alive and not
// reloaded. [main-thread]

#include "foundation/Str.h"
#include "foundation/YAML_Document.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class Format_Rule_List;

namespace QEV::UI {

struct UI_Def;

/// A reference to one node of a loaded YAML tree, with the key it sits under
/// and the path of its file (both pointers into the owning document).
class Skin_Node {
public:
    Skin_Node() = default;
    Skin_Node(const YAML_Node* node, const sz::string* key, const sz::string* file) noexcept
        : node_(node), key_(key), file_(file) {}

    /// The root of a loaded document; the invalid node when it has none.
    static Skin_Node root_of(const YAML_Document& doc) noexcept;
    /// The root of a parsed text (no file name).
    static Skin_Node root_of(const YAML_Text& text, const sz::string* file = nullptr) noexcept;

    bool valid() const noexcept { return node_ && node_->valid(); }
    bool has_key() const noexcept { return key_ != nullptr; }
    bool is_map() const noexcept { return valid() && node_->is_map(); }
    bool is_seq() const noexcept { return valid() && node_->is_seq(); }
    /// A scalar: "key:" with nothing after it is a value with empty text.
    bool has_val() const noexcept { return valid() && node_->is_scalar(); }
    /// A node that holds data: a scalar value or a sequence.
    bool is_data() const noexcept { return has_val() || is_seq(); }
    std::size_t num_children() const noexcept { return valid() ? node_->size() : 0; }
    /// The i-th child (keyed for maps); invalid outside the children.
    Skin_Node child(std::size_t index) const noexcept;
    /// The child of a map under `key` (the first one when a key repeats).
    Skin_Node find_child(std::string_view key) const noexcept;

    std::string_view key() const noexcept { return key_ ? as_view(*key_) : std::string_view(); }
    std::string_view val() const noexcept { return has_val() ? node_->view() : std::string_view(); }
    /// Path of the file the node belongs to ("" when not known).
    std::string_view file() const noexcept { return file_ ? as_view(*file_) : std::string_view(); }
    /// Kind name for trace lines: "KEYVAL", "KEYMAP", "KEYSEQ", "VAL", "MAP",
    /// "SEQ" or "NOTYPE".
    const char* type_name() const noexcept;
    const YAML_Node* yaml() const noexcept { return node_; }

    bool operator==(const Skin_Node& other) const noexcept { return node_ == other.node_; }

private:
    const YAML_Node* node_ = nullptr;
    const sz::string* key_ = nullptr;
    const sz::string* file_ = nullptr;
};

/// The direct match first, the template match second.
struct Skin_Node_List {
    std::array<Skin_Node, 2> nodes;
    int32_t count = 0;

    bool empty() const noexcept { return count == 0; }
    int32_t size() const noexcept { return count; }
    const Skin_Node& operator[](int32_t i) const noexcept { return nodes[static_cast<std::size_t>(i)]; }
    void push(const Skin_Node& n) noexcept {
        if (count < 2) nodes[static_cast<std::size_t>(count++)] = n;
    }
};

/// Walks the path below the node; with `data` the end node must hold data.
/// An empty path gives the node itself, unchecked.
Skin_Node get_node(const Skin_Node& node, std::string_view path, bool data);
/// The direct match and the match in the template named by the first path
/// component's "template" entry. A template entry that is a map or a
/// sequence, and (with `error`) a template name that no file has, write an
/// error under "skin".
Skin_Node_List get_node_list(const UI_Def& def, const Skin_Node& base, std::string_view path, bool data, bool error);
/// The first data node found (the node itself for an empty path).
Skin_Node get_node_by_path(const UI_Def& def, const Skin_Node& node, std::string_view path, bool error);
bool is_valid_loc(const UI_Def& def, const Skin_Node& node, std::string_view path);
bool is_valid_data_loc(const UI_Def& def, const Skin_Node& node, std::string_view path);
/// Keys of the node found and of its template match, trimmed, direct ones
/// first (a key in both is listed twice).
Str_List get_sub_node_list(const UI_Def& def, const Skin_Node& node, std::string_view path, bool error);
/// The scalar text as stored (not trimmed); empty for anything else.
sz::string get_node_str_val(const UI_Def& def, const Skin_Node& node);

/// Texts are trimmed of spaces, tabs and line feeds. Numbers: decimal or
/// exponent notation, nan/inf/infinity with an optional sign, the whole text
/// used; integers: optional sign and decimal digits within 32 bits.
template <class T>
T read_val1(const UI_Def& def, const Skin_Node& node, std::string_view path);
template <class T>
std::vector<T> read_seq(const UI_Def& def, const Skin_Node& node, std::string_view path);
template <class T>
T read_val1_def(const UI_Def& def, const Skin_Node& node, std::string_view path, T def_value);

template <> sz::string read_val1<sz::string>(const UI_Def&, const Skin_Node&, std::string_view);
template <> float read_val1<float>(const UI_Def&, const Skin_Node&, std::string_view);
template <> int32_t read_val1<int32_t>(const UI_Def&, const Skin_Node&, std::string_view);
template <> std::vector<sz::string> read_seq<sz::string>(const UI_Def&, const Skin_Node&, std::string_view);
template <> std::vector<float> read_seq<float>(const UI_Def&, const Skin_Node&, std::string_view);
template <> std::vector<int32_t> read_seq<int32_t>(const UI_Def&, const Skin_Node&, std::string_view);
template <> float read_val1_def<float>(const UI_Def&, const Skin_Node&, std::string_view, float);
template <> int32_t read_val1_def<int32_t>(const UI_Def&, const Skin_Node&, std::string_view, int32_t);

/// The text conversions the readers use; false when the whole trimmed text is
/// not a number of that kind.
bool skin_text_to_float(std::string_view text, float& out) noexcept;
bool skin_text_to_int(std::string_view text, int32_t& out) noexcept;

/// The pieces between delimiters, each trimmed of `trim`, empty ones dropped.
Str_List split_list(std::string_view text, const sz::byteset& delims, const sz::byteset& trim);
/// Replaces the list's rules with those of the text (up to its first NUL).
bool set_format_rule_text(Format_Rule_List& rules, std::string_view text);

/// White space of paths and key lists; what value texts are trimmed of.
inline const sz::byteset cs_skin_path_trim{' ', '\t', '\n', '\v', '\f', '\r'};
inline const sz::byteset cs_skin_val_trim{' ', '\t', '\n'};

} // namespace QEV::UI
