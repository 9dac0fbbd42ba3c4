/*
 * Finds values in a loaded skin tree by path and turns them into texts, numbers and lists. A
 * lookup splits the path, walks maps from a starting node, then repeats the walk in the template
 * named by the entry's "template" key, so a reader takes the entry's own value first and the
 * template's as a fallback. The typed readers sit on that lookup: they trim the text, convert it
 * and report what can't be converted. Nodes hold only pointers into the documents, and the state
 * changed along the way is the definition's error count. Most lookups also write trace lines when
 * their debug tag is enabled.
 */
#include "ui/Skin_Node.h"

#include "foundation/Debug_Log.h"
#include "foundation/Format.h"
#include "foundation/Format_Rule.h"
#include "foundation/Text.h"
#include "ui/UI_Def.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace QEV::UI {

namespace {

constexpr std::string_view k_tag = "skin";

// Paths are short program texts: a fixed array of components keeps the walk
// free of allocation. A path with more components than this (a name from the
// skin full of slashes) leads nowhere.
constexpr std::size_t k_max_components = 32;

// The components of one path, as views into the caller's text, so the result is usable only while
// that text lives.
struct Path_Parts {
    std::array<std::string_view, k_max_components> parts;
    std::size_t count = 0;
    // Kept apart from `count`, so that a path with 33 components is refused as a whole and not
    // walked as if it ended at its 32nd.
    bool too_long = false;
};

// The loop runs while `pos <= path.size()`, so the piece after the last slash is handled too; it
// ends because `pos` then becomes size + 1. For "a//b" the pieces are "a", "" and "b", and the
// empty one is dropped, leaving two components. A path of slashes alone gives a count of 0.
Path_Parts split_path(std::string_view path) {
    Path_Parts out;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view piece = trim_view(path.substr(pos, end - pos), cs_skin_path_trim);
        if (!piece.empty()) {
            if (out.count == k_max_components) {
                out.too_long = true;
                break;
            }
            out.parts[out.count++] = piece;
        }
        pos = end + 1;
    }
    return out;
}

// Rebuilds path text from the components starting at `first`: for "gain/pos/x" and 1 it gives
// "pos/x", and an empty text when no component is left.
sz::string join_parts(const Path_Parts& p, std::size_t first) {
    sz::string out;
    for (std::size_t i = first; i < p.count; ++i) {
        if (i > first) out.push_back('/');
        out.append(p.parts[i]);
    }
    return out;
}

bool trace(const char* tag, int32_t level) { return dlog().is_enabled(tag, level); }

// `get_node` over the components [first, count) of a split path, for
// callers that have split it already and trace nothing under
// "SKIN.GET.NODE" (the walk writes no trace lines).
Skin_Node walk_quiet(const Skin_Node& node, const Path_Parts& parts, std::size_t first, bool data) {
    // Must give the same node as `get_node` for the same non-empty path, because `get_node_list`
    // picks one or the other only by whether tracing is on. A change to the walking rules has to
    // be made in both.
    if (!node.valid() || parts.too_long) return {};
    Skin_Node cur = node;
    for (std::size_t i = first; i < parts.count; ++i) {
        if (!cur.is_map()) return {};
        cur = cur.find_child(parts.parts[i]);
        if (!cur.valid()) return {};
    }
    if (data && !cur.is_data()) return {};
    return cur;
}


sz::string str(std::string_view v) { return sz::string(v); }

// A value the readers could not use: one error line set (what, file, key
// path, text), counted.
void report_read_error(const UI_Def& def, const Skin_Node& node, std::string_view path, std::string_view text,
                       const char* what) {
    // The readers take the definition as const, so this counter has to stay changeable through a
    // const reference.
    ++def.read_errors;
    dlog().print_tag(k_tag, 0, "error: %s", what);
    // `node` is where the path started, not where the value was found: a bad value that came from
    // a template is still reported under the file and key of the entry that uses it.
    dlog().print_tag(k_tag, 1, "[%s]", str(node.file()).c_str());
    dlog().print_tag(k_tag, 1, "[%s/%s]", str(node.key()).c_str(), str(path).c_str());
    dlog().print_tag(k_tag, 1, "[%s]", str(text).c_str());
}

void report_conversion(const UI_Def& def, const Skin_Node& node, std::string_view path, std::string_view text,
                       const char* kind) {
    report_read_error(def, node, path, text, format_str("not %s value", kind).c_str());
}

// The data node at the path for a reader of one value, with its trimmed
// text in `text`. A sequence there is an error (reported, counted): `ok`
// false and no text. A path that leads nowhere is no error: the invalid node.
Skin_Node single_value_at(const UI_Def& def, const Skin_Node& node, std::string_view path, sz::string& text,
                          bool& ok) {
    // Stays true when nothing is found, so callers must test the returned node as well as `ok` to
    // tell a missing value from a present one.
    ok = true;
    text.clear();
    Skin_Node at = get_node_by_path(def, node, path, false);
    if (!at.valid()) return at;
    // An empty path returns the starting node unchecked, so a map can arrive here too and is
    // reported the same way as a sequence.
    if (!at.has_val()) {
        ok = false;
        report_read_error(def, node, path, at.type_name(), "a list where one value is read");
        return at;
    }
    text = str(trim_view(at.val(), cs_skin_val_trim));
    return at;
}

// Picks the parser by type: float has its own, and any other T goes to the integer one, which
// writes an int32_t.
template <class T>
bool convert(std::string_view text, T& out) noexcept {
    if constexpr (std::is_same_v<T, float>) return skin_text_to_float(text, out);
    else return skin_text_to_int(text, out);
}

template <class T>
constexpr const char* kind_name() {
    return std::is_same_v<T, float> ? "a float" : "an integer";
}

// Returns 0 in three cases: nothing at the path (`ok` true), a sequence or other node without a
// single value, and text that isn't a number (`ok` false for both, already reported). `read_def`
// depends on that difference.
template <class T>
T read_number(const UI_Def& def, const Skin_Node& node, std::string_view path, bool& ok) {
    sz::string text;
    const Skin_Node at = single_value_at(def, node, path, text, ok);
    if (!at.valid() || !ok) return T{};
    T v{};
    if (!convert(as_view(text), v)) {
        ok = false;
        report_conversion(def, node, path, as_view(text), kind_name<T>());
        return T{};
    }
    return v;
}

// Converts the text list item by item. A bad item is reported and becomes 0 instead of being
// skipped, so later items keep their positions: [1, x, 3] gives 1, 0, 3 and one error. A key with
// nothing after it is one empty text, so it gives a single 0 and an error.
template <class T>
std::vector<T> read_seq_numbers(const UI_Def& def, const Skin_Node& node, std::string_view path) {
    std::vector<T> out;
    for (const sz::string& s : read_seq<sz::string>(def, node, path)) {
        T v{};
        if (!convert(as_view(s), v)) {
            report_conversion(def, node, path, as_view(s), kind_name<T>());
            v = T{};
        }
        out.push_back(v);
    }
    return out;
}

} // namespace

// ---- Skin_Node ----

Skin_Node Skin_Node::root_of(const YAML_Document& doc) noexcept { return root_of(doc, &doc.path); }

// The tree is taken only from a text whose status is loaded; otherwise the result is the invalid
// node, which every later lookup accepts and answers with nothing.
Skin_Node Skin_Node::root_of(const YAML_Text& text, const sz::string* file) noexcept {
    if (text.status != YAML_Text::k_loaded || !text.root.valid()) return {};
    return Skin_Node(&text.root, nullptr, file);
}

// Children are stored as key and value pairs for sequences as well, but only a map's children get
// their key pointer. `has_key` is therefore false for sequence items, which `get_sub_node_list`
// uses to skip them.
Skin_Node Skin_Node::child(std::size_t index) const noexcept {
    if (!valid() || index >= node_->size()) return {};
    const auto& kv = node_->children()[index];
    return Skin_Node(&kv.second, node_->is_map() ? &kv.first : nullptr, file_);
}

// A linear scan in stored order, which is why the first of two equal keys wins.
Skin_Node Skin_Node::find_child(std::string_view key) const noexcept {
    if (!is_map()) return {};
    for (const auto& kv : node_->children())
        if (as_view(kv.first) == key) return Skin_Node(&kv.second, &kv.first, file_);
    return {};
}

const char* Skin_Node::type_name() const noexcept {
    if (!valid()) return "NOTYPE";
    const bool k = has_key();
    if (node_->is_map()) return k ? "KEYMAP" : "MAP";
    if (node_->is_seq()) return k ? "KEYSEQ" : "SEQ";
    return k ? "KEYVAL" : "VAL";
}

// ---- node access ----

Skin_Node get_node(const Skin_Node& node, std::string_view path, bool data) {
    const bool t1 = trace("SKIN.GET.NODE", 1);
    const bool t2 = t1 && trace("SKIN.GET.NODE", 2);
    if (t1) {
        dlog().print_tag(k_tag, 0, "get_node(%s)", data ? "data" : "");
        dlog().print_tag(k_tag, 1, "[%s]", str(path).c_str());
    }
    // Comes before the validity and data tests, so an empty path returns even a map when `data` is
    // asked for. A path such as "/" is not empty: it has no components, ends on the same node, but
    // still passes through both tests.
    if (path.empty()) {
        if (t1) dlog().print_tag(k_tag, 1, "empthy path, ret = input");
        return node;
    }
    const Path_Parts parts = split_path(path);
    if (t2)
        for (std::size_t i = 0; i < parts.count; ++i)
            dlog().print_tag(k_tag, 1, "path[%zu] = [%s]", i, str(parts.parts[i]).c_str());
    if (!node.valid() || parts.too_long) {
        if (t1) dlog().print_tag(k_tag, 1, "end node is invalid. returning invalid node");
        return {};
    }
    Skin_Node cur = node;
    sz::string cur_key = "root";
    int32_t step = 0;
    for (std::size_t i = 0; i < parts.count; ++i) {
        if (t2) {
            dlog().print_tag(k_tag, 1, "[%d][%s] %s", step, cur.type_name(), cur_key.c_str());
            dlog().print_tag(k_tag, 1, "node has %zu children", cur.num_children());
            for (std::size_t c = 0; c < cur.num_children(); ++c) {
                Skin_Node ch = cur.child(c);
                if (ch.has_key()) dlog().print_tag(k_tag, 2, "child key: [%s]", str(ch.key()).c_str());
            }
        }
        if (!cur.is_map()) {
            if (t1) dlog().print_tag(k_tag, 1, "node is not a map. ret = [NULL]");
            return {};
        }
        Skin_Node next = cur.find_child(parts.parts[i]);
        if (!next.valid()) {
            if (t1) dlog().print_tag(k_tag, 1, "no more child [%s], stop scanning", str(parts.parts[i]).c_str());
            return {};
        }
        cur = next;
        cur_key = str(cur.key());
        ++step;
    }
    if (t1) dlog().print_tag(k_tag, 1, "[%d][%s] %s [END]", step, cur.type_name(), cur_key.c_str());
    // Only the end node is tested for data; the nodes passed on the way have to be maps.
    if (data && !cur.is_data()) {
        if (t1) print_line(1, "not a value or sequence. ret = NULL");
        return {};
    }
    return cur;
}

Skin_Node_List get_node_list(const UI_Def& def, const Skin_Node& base, std::string_view path, bool data,
                             bool error) {
    const bool t1 = trace("SKIN.GET.NODE.LIST", 1);
    const bool t2 = t1 && trace("SKIN.GET.NODE.LIST", 2);
    if (t1) {
        dlog().print_tag(k_tag, 0, "get_node_list(%s)", data ? "data" : "");
        dlog().print_tag(k_tag, 1, "[%s]", str(path).c_str());
    }
    Skin_Node_List out;
    // The path is split once and walked for the direct match, the template
    // entry and the template match; with "SKIN.GET.NODE" traced, each walk
    // goes through `get_node` and writes its lines.
    const bool node_trace = trace("SKIN.GET.NODE", 1);
    const Path_Parts parts = path.empty() ? Path_Parts{} : split_path(path);
    // An empty path must go through `get_node`, which returns the base unchecked; `walk_quiet`
    // with no components would still apply the data test and refuse a map.
    Skin_Node direct = node_trace || path.empty() ? get_node(base, path, data) : walk_quiet(base, parts, 0, data);
    if (direct.valid()) {
        if (t1) dlog().print_tag(k_tag, 1, "[base node found]");
        out.push(direct);
    }
    // Without a first component there is no entry whose template could be looked up, so the list
    // holds at most the base itself.
    if (parts.count == 0 || parts.too_long) {
        if (t1) dlog().print_tag(k_tag, 1, "loc = empty, return");
        return out;
    }
    if (t1) {
        dlog().print_tag(k_tag, 1, "check template loc:");
        dlog().print_tag(k_tag, 2, "[%s]", join_parts(parts, 1).c_str());
    }
    // The template key is looked for directly under the first component, however long the path is:
    // for "gain/pos/x" it is "gain/template", never "gain/pos/template". Built as components, it
    // needs no joined text on the untraced route.
    Path_Parts entry_parts;
    entry_parts.parts[0] = parts.parts[0];
    entry_parts.parts[1] = "template";
    entry_parts.count = 2;
    sz::string entry_path;
    if (t2 || node_trace) {
        entry_path = str(parts.parts[0]);
        entry_path.append("/template");
    }
    if (t2) dlog().print_tag(k_tag, 1, "check template entry: %s", entry_path.c_str());
    Skin_Node entry = node_trace ? get_node(base, as_view(entry_path), data) : walk_quiet(base, entry_parts, 0, data);
    if (!entry.valid()) {
        if (t2) dlog().print_tag(k_tag, 1, "template entry not found");
        if (t1) dlog().print_tag(k_tag, 1, "list size: %d", out.size());
        return out;
    }
    // Written even when `error` is false, since that flag covers only unknown template names. With
    // `data` set, a map under "template" was already refused by the walk above, so just a sequence
    // gets here; without it, both do.
    if (!entry.has_val()) {
        if (t2) dlog().print_tag(k_tag, 1, "template entry is present but has no value");
        if (entry_path.empty()) {
            entry_path = str(parts.parts[0]);
            entry_path.append("/template");
        }
        dlog().print_tag(k_tag, 0, "error: template entry must be a scalar");
        dlog().print_tag(k_tag, 1, "[%s]", entry_path.c_str());
        dlog().print_tag(k_tag, 1, "[%s]", str(path).c_str());
        return out;
    }
    // The name is used as stored, without trimming.
    const std::string_view name = entry.val();
    if (t2) dlog().print_tag(k_tag, 1, "template name: %s", str(name).c_str());
    if (name.empty()) {
        if (t2) dlog().print_tag(k_tag, 1, "template entry value is empty");
        return out;
    }
    // The relative table is asked first, so a name present in both resolves there. The pointer
    // refers into the definition's tables and is used only within this call.
    const Skin_Node* root = nullptr;
    if (auto it = def.template_roots_rel.find(name); it != def.template_roots_rel.end()) root = &it->second;
    else if (auto it2 = def.template_roots.find(name); it2 != def.template_roots.end()) root = &it2->second;
    if (!root) {
        if (t2) dlog().print_tag(k_tag, 1, "template name is not found in the map");
        if (error) {
            dlog().print_tag(k_tag, 0, "error: failed to find template");
            dlog().print_tag(k_tag, 1, "[%s]", str(name).c_str());
            dlog().print_tag(k_tag, 1, "[%s]", str(path).c_str());
        }
        return out;
    }
    // The first component names the entry, which the template's root stands in for, so the walk
    // starts at the second: "gain/pos/x" is looked up as "pos/x" in the template. With one
    // component nothing is left to walk, and the match is the root as it is. This walk doesn't
    // follow "template" keys inside the template, which keeps expansion to one level.
    Skin_Node tmatch = parts.count == 1 ? *root
                       : node_trace     ? get_node(*root, as_view(join_parts(parts, 1)), data)
                                        : walk_quiet(*root, parts, 1, data);
    if (tmatch.valid()) {
        if (t1) dlog().print_tag(k_tag, 1, "<found>");
        out.push(tmatch);
    }
    if (t1) dlog().print_tag(k_tag, 1, "list size: %d", out.size());
    return out;
}

// Direct matches are listed first, so an entry's own value overrides the template's. Because data
// is asked for, a direct map at the path doesn't count, and the template's value is returned if
// there is one.
Skin_Node get_node_by_path(const UI_Def& def, const Skin_Node& node, std::string_view path, bool error) {
    if (path.empty()) return node;
    Skin_Node_List list = get_node_list(def, node, path, true, error);
    return list.empty() ? Skin_Node() : list[0];
}

bool is_valid_loc(const UI_Def& def, const Skin_Node& node, std::string_view path) {
    const bool found = !get_node_list(def, node, path, false, false).empty();
    if (trace("SKIN.VALID.LOC", 1)) dlog().print_tag(k_tag, 0, "[%s][%s]", found ? "X" : " ", str(path).c_str());
    return found;
}

// An empty path needs only a valid node here, matching `get_node_by_path`, which returns the node
// itself without a data test.
bool is_valid_data_loc(const UI_Def& def, const Skin_Node& node, std::string_view path) {
    const bool found = path.empty() ? node.valid() : !get_node_list(def, node, path, true, false).empty();
    if (trace("SKIN.VALID.DATA.LOC", 1))
        dlog().print_tag(k_tag, 0, "[%s][%s]", found ? "X" : " ", str(path).c_str());
    return found;
}

Str_List get_sub_node_list(const UI_Def& def, const Skin_Node& node, std::string_view path, bool error) {
    const bool t1 = trace("SKIN.GET.SUBNODE.LIST", 1);
    const bool t2 = t1 && trace("SKIN.GET.SUBNODE.LIST", 2);
    if (t1) {
        dlog().print_tag(k_tag, 0, "get_sub_node_list()");
        dlog().print_tag(k_tag, 1, "[%s]", str(path).c_str());
    }
    Str_List out;
    if (!node.valid()) {
        if (t1) dlog().print_tag(k_tag, 1, "invalid input node");
        return out;
    }
    Skin_Node_List list = get_node_list(def, node, path, false, error);
    if (list.empty() && t1) dlog().print_tag(k_tag, 1, "node list is empty");
    for (int32_t i = 0; i < list.size(); ++i) {
        const Skin_Node& n = list[i];
        if (!n.valid()) {
            if (t1) dlog().print_tag(k_tag, 1, "list[%d] is invalid", i);
            break;
        }
        // Ends the loop instead of moving on: when the direct match exists but has no children,
        // the template's keys aren't listed either.
        if (n.num_children() == 0) {
            if (t1) dlog().print_tag(k_tag, 1, "list[%d] has no children", i);
            break;
        }
        for (std::size_t c = 0; c < n.num_children(); ++c) {
            Skin_Node ch = n.child(c);
            if (!ch.has_key()) continue;
            out.emplace_back(trim_view(ch.key(), cs_skin_val_trim));
            if (t2) dlog().print_tag(k_tag, 2, "[%d][%s] | %s", i, out.back().c_str(), ch.type_name());
        }
    }
    return out;
}

sz::string get_node_str_val(const UI_Def&, const Skin_Node& node) {
    const bool t1 = trace("SKIN.GET.NODE.STR.VAL", 1);
    if (t1) dlog().print_tag(k_tag, 0, "get_node_str_val()");
    if (!node.valid()) {
        if (t1) dlog().print_tag(k_tag, 1, "<invalid node>");
        return {};
    }
    if (t1 && node.has_key()) dlog().print_tag(k_tag, 1, "[%s] %s", str(node.key()).c_str(), node.type_name());
    if (!node.has_val()) {
        if (t1) dlog().print_tag(k_tag, 1, "<no value>");
        return {};
    }
    if (t1) dlog().print_tag(k_tag, 1, "[%s]", str(node.val()).c_str());
    return str(node.val());
}

// ---- readers ----

template <>
sz::string read_val1<sz::string>(const UI_Def& def, const Skin_Node& node, std::string_view path) {
    const bool t1 = trace("SKIN.READ.VAL1", 1);
    if (t1) {
        dlog().print_tag(k_tag, 0, "read_val1()");
        dlog().print_tag(k_tag, 1, "[%s]", str(path).c_str());
    }
    sz::string text;
    bool ok = true;
    // `ok` isn't looked at: for a sequence the error has been reported and `text` left empty, so
    // the empty text is returned below.
    if (!single_value_at(def, node, path, text, ok).valid()) {
        if (t1) dlog().print_tag(k_tag, 1, "<invalid node>");
        return {};
    }
    if (t1) dlog().print_tag(k_tag, 1, "[%s]", text.c_str());
    return text;
}

template <>
float read_val1<float>(const UI_Def& def, const Skin_Node& node, std::string_view path) {
    bool ok = true;
    return read_number<float>(def, node, path, ok);
}

template <>
int32_t read_val1<int32_t>(const UI_Def& def, const Skin_Node& node, std::string_view path) {
    bool ok = true;
    return read_number<int32_t>(def, node, path, ok);
}

// A scalar is read as a list of one, so `key: a` and `key: [a]` give the same result. A sequence
// item that is itself a map or a sequence has no text and gives an empty one, which keeps the
// count and positions of the items.
template <>
std::vector<sz::string> read_seq<sz::string>(const UI_Def& def, const Skin_Node& node, std::string_view path) {
    const bool t1 = trace("SKIN.READ.SEQ", 1);
    if (t1) {
        dlog().print_tag(k_tag, 0, "read_seq()");
        dlog().print_tag(k_tag, 1, "[%s]", str(path).c_str());
    }
    std::vector<sz::string> out;
    Skin_Node n2 = get_node_by_path(def, node, path, false);
    if (!n2.valid()) {
        if (t1) dlog().print_tag(k_tag, 1, "<invalid data node>");
        return out;
    }
    if (t1) dlog().print_tag(k_tag, 1, "[%s] %s", str(n2.key()).c_str(), n2.type_name());
    if (n2.has_val()) {
        out.emplace_back(trim_view(n2.val(), cs_skin_val_trim));
        if (t1) dlog().print_tag(k_tag, 1, "[%s] *", out.back().c_str());
    } else if (n2.is_seq()) {
        for (std::size_t i = 0; i < n2.num_children(); ++i) {
            out.emplace_back(trim_view(n2.child(i).val(), cs_skin_val_trim));
            if (t1) dlog().print_tag(k_tag, 1, "[%s]", out.back().c_str());
        }
    } else if (t1) {
        dlog().print_tag(k_tag, 0, "<invalid node type>");
    }
    return out;
}

template <>
std::vector<float> read_seq<float>(const UI_Def& def, const Skin_Node& node, std::string_view path) {
    return read_seq_numbers<float>(def, node, path);
}

template <>
std::vector<int32_t> read_seq<int32_t>(const UI_Def& def, const Skin_Node& node, std::string_view path) {
    return read_seq_numbers<int32_t>(def, node, path);
}

namespace {
// Presence is checked first because `read_number` answers a missing value with 0 and `ok` true,
// which would look like a real 0. With a default of 5, "size: 0" gives 0, a missing key gives 5
// silently, and "size: abc" gives 5 with an error line and a count.
template <class T>
T read_def(const UI_Def& def, const Skin_Node& node, std::string_view path, T def_value) {
    const bool t1 = trace("SKIN.READ.VAL1.DEF", 1);
    if (t1) {
        dlog().print_tag(k_tag, 0, "read_val1_def()");
        dlog().print_tag(k_tag, 1, "[%s]", str(path).c_str());
    }
    if (!is_valid_data_loc(def, node, path)) {
        if (t1) dlog().print_tag(k_tag, 0, "return default value");
        return def_value;
    }
    if (t1) dlog().print_tag(k_tag, 0, "return node read value");
    bool ok = true;
    T v = read_number<T>(def, node, path, ok);
    return ok ? v : def_value;
}
} // namespace

template <>
float read_val1_def<float>(const UI_Def& def, const Skin_Node& node, std::string_view path, float def_value) {
    return read_def<float>(def, node, path, def_value);
}

template <>
int32_t read_val1_def<int32_t>(const UI_Def& def, const Skin_Node& node, std::string_view path,
                               int32_t def_value) {
    return read_def<int32_t>(def, node, path, def_value);
}

// ---- conversions and helpers ----

bool skin_text_to_float(std::string_view s, float& out) noexcept {
    // `from_chars` doesn't accept a leading plus, so it is removed here. The sign test after it is
    // needed because "+-1" would otherwise be read as -1.
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '+' || s.front() == '-') return false;
    }
    if (s.empty()) return false;
    float v = 0.0f;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The end test refuses trailing text: "1.5px" stops at "p". A number outside the float range,
    // such as "1e99", fails through `ec`. `out` is written only on success.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    // from_chars also takes "nan(chars)"; the plain spellings are enough.
    if (std::isnan(v) && s.find('(') != std::string_view::npos) return false;
    out = v;
    return true;
}

bool skin_text_to_int(std::string_view s, int32_t& out) noexcept {
    std::size_t first_digit = 0;
    if (s.starts_with('+')) s.remove_prefix(1);
    else if (s.starts_with('-')) first_digit = 1;
    // Requires a digit right after the optional sign, which refuses "-", an empty text and "+-5",
    // where the plus is already gone and a minus is left.
    if (first_digit >= s.size() || s[first_digit] < '0' || s[first_digit] > '9') return false;
    int32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // "3.5" stops at the point and is refused, and 2147483648 is out of range, while -2147483648
    // still fits.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = v;
    return true;
}

Str_List split_list(std::string_view text, const sz::byteset& delims, const sz::byteset& trim) {
    Str_List out;
    split_trim(out, text, delims, trim);
    return out;
}

// The old rules are dropped before the new text is parsed, so they don't survive a text that
// yields none. The result of `parse` is discarded, and true is returned whatever the text holds.
bool set_format_rule_text(Format_Rule_List& rules, std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    rules.clear();
    (void)rules.parse(text);
    return true;
}

} // namespace QEV::UI
