#include "foundation/YAML_Document.h"

#include "foundation/Debug_Log.h"
#include "foundation/Files.h"

#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int k_max_depth = 256;

struct Too_Deep {};

YAML_Node convert(const YAML::Node& n, int depth) {
    if (depth > k_max_depth) throw Too_Deep{};
    switch (n.Type()) {
    case YAML::NodeType::Scalar: return YAML_Node::scalar(n.Scalar());
    case YAML::NodeType::Sequence: {
        YAML_Node out = YAML_Node::seq();
        for (const auto& child : n) out.push(convert(child, depth + 1));
        return out;
    }
    case YAML::NodeType::Map: {
        YAML_Node out = YAML_Node::map();
        for (const auto& kv : n) {
            // Complex keys (maps or sequences as keys) have no text to look up by.
            if (!kv.first.IsScalar() && !kv.first.IsNull()) continue;
            out.add(kv.first.IsScalar() ? kv.first.Scalar() : std::string(), convert(kv.second, depth + 1));
        }
        return out;
    }
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
    default: return YAML_Node::scalar({});
    }
}

std::string_view without_bom(std::string_view s) {
    if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    return s;
}

// YAML text holds no control characters but tab, line feed and carriage
// return; anything else is a binary file, not a document.
bool has_control_bytes(std::string_view s) {
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return true;
    return false;
}

// ---- the form this program writes --------------------------------------
// Documents written by `emit_yaml` (presets, preferences, state chunks) are
// read by a direct reader of that one form, without the YAML library, which
// costs about thirty times as much. The form: block maps and sequences with
// children two spaces deeper than their parent, one entry a line ("key:" or
// "-" followed by a line break and the nested block, or by one space and an
// inline value), inline values that are "{}", "[]", a double-quoted scalar
// with the escapes `emit_scalar` writes, or a plain scalar the writer would
// not have quoted. Any other text (comments, blank lines, tabs, other
// quoting, flow collections, a root scalar, a deeper nesting than allowed)
// makes the reader give up, and the YAML library reads the text instead, so
// what a document means never depends on which reader took it.

bool needs_quotes(std::string_view s);

class Emitted_Form_Reader {
public:
    explicit Emitted_Form_Reader(std::string_view text) : s_(text) {}

    /// True and `root` set when the whole text is in the written form.
    bool read(YAML_Node& root) {
        if (s_.empty() || s_.back() != '\n') return false;
        if (!block(0, root, 0)) return false;
        return pos_ == s_.size();
    }

private:
    std::size_t line_indent() const {
        std::size_t i = pos_;
        while (i < s_.size() && s_[i] == ' ') ++i;
        return i - pos_;
    }

    // Reads the entries at `indent` into `out` (a map or a sequence, from its
    // first entry) until a line with less indentation or the end.
    bool block(std::size_t indent, YAML_Node& out, int depth) {
        // The library's reader refuses this depth with its own message.
        if (depth >= k_max_depth) return false;
        const std::size_t first_indent = line_indent();
        if (pos_ >= s_.size() || first_indent != indent) return false;
        const bool seq = s_[pos_ + indent] == '-';
        out = seq ? YAML_Node::seq() : YAML_Node::map();
        while (pos_ < s_.size()) {
            const std::size_t ind = line_indent();
            if (ind < indent) return true;
            if (ind > indent) return false;
            pos_ += ind;
            if (indent == 0 && (s_.substr(pos_).starts_with("...") || s_.substr(pos_).starts_with("---")))
                return false;
            YAML_Node* child = nullptr;
            if (seq) {
                if (s_[pos_] != '-') return false;
                ++pos_;
                child = &out.push(YAML_Node());
            } else {
                sz::string key;
                if (!read_key(key)) return false;
                child = &out.add(as_view(key), YAML_Node());
            }
            if (!value(indent, *child, depth)) return false;
        }
        return true;
    }

    // After "key:" or "-": a nested block on the next lines, or " value\n".
    bool value(std::size_t indent, YAML_Node& out, int depth) {
        if (s_[pos_] == '\n') {
            ++pos_;
            return block(indent + 2, out, depth + 1);
        }
        if (s_[pos_] != ' ') return false;
        ++pos_;
        const std::size_t end = s_.find('\n', pos_);
        const std::string_view text = s_.substr(pos_, end - pos_);
        if (text == "{}") out = YAML_Node::map();
        else if (text == "[]") out = YAML_Node::seq();
        else if (!text.empty() && text.front() == '"') {
            sz::string v;
            if (quoted(text, v) != text.size()) return false;
            out = YAML_Node::scalar(as_view(v));
        } else {
            if (!plain_ok(text)) return false;
            out = YAML_Node::scalar(text);
        }
        pos_ = end + 1;
        return true;
    }

    // A key and its ':'; stops on the ':'s following character.
    bool read_key(sz::string& key) {
        const std::size_t end = s_.find('\n', pos_);
        const std::string_view line = s_.substr(pos_, end - pos_);
        std::size_t colon = 0;
        if (!line.empty() && line.front() == '"') {
            colon = quoted(line, key);
            if (colon == 0 || colon >= line.size() || line[colon] != ':') return false;
        } else {
            colon = 0;
            while (true) {
                colon = line.find(':', colon);
                if (colon == std::string_view::npos) return false;
                if (colon + 1 == line.size() || line[colon + 1] == ' ') break;
                ++colon;
            }
            const std::string_view k = line.substr(0, colon);
            if (!plain_ok(k) || k == "<<") return false;
            key = sz::string(k);
        }
        pos_ += colon + 1;
        return true;
    }

    // A plain scalar as the writer leaves it unquoted, printable ASCII only.
    static bool plain_ok(std::string_view t) {
        for (unsigned char c : t)
            if (c < 0x20 || c >= 0x7f) return false;
        return !needs_quotes(t);
    }

    // A double-quoted scalar at the start of `t`: its length (quotes
    // included) and the decoded text, or 0 when it is not in the written form.
    static std::size_t quoted(std::string_view t, sz::string& out) {
        out.clear();
        for (std::size_t i = 1; i < t.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(t[i]);
            if (c == '"') return i + 1;
            if (c < 0x20 || c == 0x7f) return 0;
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                continue;
            }
            if (++i >= t.size()) return 0;
            switch (t[i]) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'x': {
                if (i + 2 >= t.size()) return 0;
                unsigned v = 0;
                const auto [p, ec] = std::from_chars(t.data() + i + 1, t.data() + i + 3, v, 16);
                // Only the control characters the writer escapes (one byte in UTF-8).
                if (ec != std::errc() || p != t.data() + i + 3 || !(v < 0x20 || v == 0x7f)) return 0;
                out.push_back(static_cast<char>(v));
                i += 2;
                break;
            }
            default: return 0;
            }
        }
        return 0;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

// Parses doc.text into doc.root; sets the status and, on failure, the error.
void parse_into(YAML_Text& doc, const char* origin, YAML_Reader reader = YAML_Reader::any) {
    doc.root = YAML_Node();
    doc.error.clear();
    try {
        if (has_control_bytes(as_view(doc.text))) throw std::runtime_error("control characters in the text");
        const std::string_view text = without_bom(as_view(doc.text));
        if (reader == YAML_Reader::any && Emitted_Form_Reader(text).read(doc.root)) {
            doc.status = YAML_Text::k_loaded;
            return;
        }
        doc.root = YAML_Node();
        YAML::Node n = YAML::Load(std::string(text));
        if (n.IsNull() || !n.IsDefined())
            doc.root = YAML_Node();
        else
            doc.root = convert(n, 0);
        doc.status = YAML_Text::k_loaded;
        return;
    } catch (const YAML::Exception& e) {
        doc.error = sz::string(e.what());
    } catch (const Too_Deep&) {
        doc.error = format_str("nesting deeper than %d levels", k_max_depth);
    } catch (const std::exception& e) {
        doc.error = sz::string(e.what());
    }
    doc.status = YAML_Text::k_malformed;
    doc.root = YAML_Node();
    dlog().print_tag("yaml", 0, "error: YAML text rejected (%s): %s", origin, doc.error.c_str());
}

template <typename T>
bool read_integer(std::string_view s, T& out) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return false;
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = v;
    return true;
}

template <typename T>
bool read_real(std::string_view s, T& out) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return false;
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && end == s.data() + s.size()) {
        out = v;
        return true;
    }
    // YAML's spellings of the special values.
    if (s == ".inf" || s == ".Inf" || s == ".INF") return out = std::numeric_limits<T>::infinity(), true;
    if (s == "-.inf" || s == "-.Inf" || s == "-.INF") return out = -std::numeric_limits<T>::infinity(), true;
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return out = std::numeric_limits<T>::quiet_NaN(), true;
    return false;
}

bool needs_quotes(std::string_view s) {
    if (s.empty()) return true;
    if (s == "~" || s == "null" || s == "Null" || s == "NULL") return true;
    // "..." at the start of a line ends the document.
    if (s.starts_with("...")) return true;
    if (s.front() == ' ' || s.back() == ' ' || s.front() == '\t' || s.back() == '\t') return true;
    if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(s.front()) != std::string_view::npos) return true;
    // A leading byte >= 0x80 may be read as a byte-order mark (EF BB BF, FE FF)
    // and dropped when the scalar opens the document.
    if (static_cast<unsigned char>(s.front()) >= 0x80) return true;
    if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return true;
    if (s.back() == ':') return true;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

void emit_scalar(sz::string& out, std::string_view s) {
    if (!needs_quotes(s)) {
        out.append(s);
        return;
    }
    out.push_back('"');
    for (unsigned char c : s) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\t': out.append("\\t"); break;
        case '\r': out.append("\\r"); break;
        default:
            if (c < 0x20 || c == 0x7f) out.append(format_str("\\x%02X", c));
            else out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

void emit_node(sz::string& out, const YAML_Node& n, int indent);

// A value after "key:" or "- ": scalars and empty containers stay on the line.
void emit_value(sz::string& out, const YAML_Node& n, int indent) {
    if ((n.is_map() || n.is_seq()) && n.size() > 0) {
        out.push_back('\n');
        emit_node(out, n, indent);
        return;
    }
    out.push_back(' ');
    if (n.is_map()) out.append("{}");
    else if (n.is_seq()) out.append("[]");
    else emit_scalar(out, n.view());
    out.push_back('\n');
}

void emit_node(sz::string& out, const YAML_Node& n, int indent) {
    for (const auto& [key, child] : n.children()) {
        // One character at a time: StringZilla's fill-append leaves the
        // new characters unwritten when it has to grow the string.
        for (int i = 0; i < indent; ++i) out.push_back(' ');
        if (n.is_seq()) {
            out.push_back('-');
        } else {
            emit_scalar(out, as_view(key));
            out.push_back(':');
        }
        emit_value(out, child, indent + 2);
    }
}

} // namespace

const YAML_Node& YAML_Node::invalid() noexcept {
    static const YAML_Node none;
    return none;
}

const YAML_Node& YAML_Node::operator[](std::string_view key) const noexcept {
    if (kind_ != Kind::map) return invalid();
    for (const auto& [k, v] : children_)
        if (as_view(k) == key) return v;
    return invalid();
}

const YAML_Node& YAML_Node::at(std::size_t index) const noexcept {
    return index < children_.size() ? children_[index].second : invalid();
}

const sz::string& YAML_Node::key_at(std::size_t index) const noexcept {
    static const sz::string empty;
    return index < children_.size() ? children_[index].first : empty;
}

bool YAML_Node::read(int32_t& out) const noexcept { return is_scalar() && read_integer(view(), out); }
bool YAML_Node::read(int64_t& out) const noexcept { return is_scalar() && read_integer(view(), out); }
bool YAML_Node::read(float& out) const noexcept { return is_scalar() && read_real(view(), out); }
bool YAML_Node::read(double& out) const noexcept { return is_scalar() && read_real(view(), out); }

bool YAML_Node::read(sz::string& out) const {
    if (!is_scalar()) return false;
    out = value_;
    return true;
}

YAML_Node YAML_Node::scalar(std::string_view text) {
    YAML_Node n;
    n.kind_ = Kind::scalar;
    n.value_ = sz::string(text);
    return n;
}

YAML_Node YAML_Node::map() {
    YAML_Node n;
    n.kind_ = Kind::map;
    return n;
}

YAML_Node YAML_Node::seq() {
    YAML_Node n;
    n.kind_ = Kind::seq;
    return n;
}

YAML_Node& YAML_Node::add(std::string_view key, YAML_Node child) {
    if (kind_ != Kind::map) *this = map();
    children_.emplace_back(sz::string(key), std::move(child));
    return children_.back().second;
}

YAML_Node& YAML_Node::push(YAML_Node child) {
    if (kind_ != Kind::seq) *this = seq();
    children_.emplace_back(sz::string(), std::move(child));
    return children_.back().second;
}

void parse_yaml_text(YAML_Text& out, std::string_view text, YAML_Reader reader) {
    out.text = sz::string(text);
    parse_into(out, "text", reader);
}

YAML_Text parse_yaml_text(std::string_view text) {
    YAML_Text out;
    parse_yaml_text(out, text);
    return out;
}

void release_yaml_text(YAML_Text& doc) {
    doc.root = YAML_Node();
    doc.text = sz::string();
}

YAML_Document::YAML_Document(const sz::string& p) : path(p) { load(); }

int32_t YAML_Document::load() {
    status = k_loaded;
    error.clear();
    if (!path_exists(path)) {
        release_yaml_text(*this);
        return status = k_missing;
    }
    if (!read_file_text(path, text)) {
        release_yaml_text(*this);
        dlog().print_tag("yaml", 0, "error: cannot read YAML file %s", path.c_str());
        return status = k_unreadable;
    }
    parse_into(*this, path.c_str());
    return status;
}

int32_t YAML_Document::load_text(std::string_view content) {
    text = sz::string(content);
    parse_into(*this, path.c_str());
    return status;
}

sz::string emit_yaml(const YAML_Node& root) {
    sz::string out;
    if (root.is_scalar()) {
        emit_scalar(out, root.view());
        out.push_back('\n');
    } else {
        emit_node(out, root, 0);
    }
    return out;
}
