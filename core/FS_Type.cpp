/*
 * Keeps a browser slot's location as three separate names and converts them to and from
 * slash-separated text and full file paths. `get_loc` builds the text that the path methods append
 * to `root` and that the refused and partial checks compare with a stored location. The tree is
 * either scanned from disk or copied from a slot that lists the same files.
 */
#include "core/FS_Type.h"

#include "foundation/Text.h"

namespace QEV::CORE {

sz::string FS_TYPE::get_loc(int32_t depth) const {
    sz::string s;
    switch (depth) {
    case 0: s = bank; break;
    case 1: s = bank; s.append("/").append(folder); break;
    case 2: s = bank; s.append("/").append(folder).append("/").append(file); break;
    default: break;
    }
    return s;
}

sz::string FS_TYPE::get_path() const {
    sz::string s = root;
    s.append("/").append(get_loc(2));
    return listed_file_path(as_view(s), as_view(ext), more_exts);
}

sz::string FS_TYPE::get_entry_path(std::string_view entry) const {
    sz::string s = root;
    s.append("/").append(get_loc(1)).append("/").append(entry);
    return listed_file_path(as_view(s), as_view(ext), more_exts);
}

void FS_TYPE::set_loc(std::string_view location) {
    Str_List pieces;
    split_trim(pieces, location, cs_slash, cs_whitespace);
    // Pieces past the third are ignored: "a / b/c/d" gives bank "a", folder "b", file "c".
    if (pieces.size() < 3) return;
    bank = pieces[0];
    folder = pieces[1];
    file = pieces[2];
}

bool FS_TYPE::refused_file_chosen() const {
    return !load_error.empty() && !file.empty() && get_loc(2) == load_error_loc;
}

bool FS_TYPE::partial_file_chosen() const {
    return !load_note.empty() && !file.empty() && get_loc(2) == load_note_loc;
}

void FS_TYPE::scan() {
    tree = FS_NODE{};
    tree.level = 0;
    tree.root = root;
    tree.key = key;
    // Tree nodes take the extension with its dot, so "yaml" becomes ".yaml".
    tree.ext = sz::string(".");
    tree.ext.append(ext);
    scan_fs_tree(tree, more_exts);
}

bool FS_TYPE::lists_like(const FS_TYPE& other) const {
    return root == other.root && ext == other.ext && more_exts == other.more_exts;
}

namespace {

void set_key(FS_NODE& node, const sz::string& key) {
    node.key = key;
    for (FS_NODE& c : node.children) set_key(c, key);
}

} // namespace

void FS_TYPE::take_tree(const FS_TYPE& other) {
    tree = other.tree;
    // The copied nodes still carry the other slot's key, so each is overwritten, down through the
    // children.
    set_key(tree, key);
}

void FS_TYPE::clear() { *this = FS_TYPE{}; }

bool same_location(std::string_view a, std::string_view b) {
    Str_List a_parts, b_parts;
    split_trim(a_parts, a, cs_slash, cs_whitespace);
    split_trim(b_parts, b, cs_slash, cs_whitespace);
    // Comparing the split pieces makes "a//b / c" equal to "a/b/c".
    return a_parts == b_parts;
}

} // namespace QEV::CORE
