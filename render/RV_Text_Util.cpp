#include "render/RV_Text_Util.h"

#include "foundation/Text.h"
#include "ui/UI_Var_Set.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace QEV::UI {
namespace {

constexpr std::string_view k_ellipsis = "\xE2\x80\xA6";

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }

/// The index past the UTF-8 character that starts at `i` (a stray
/// continuation byte counts as a character of its own).
std::size_t next_char(std::string_view s, std::size_t i) noexcept {
    std::size_t j = i + 1;
    while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
    return j;
}

/// The index where the UTF-8 character before `i` starts.
std::size_t prev_char(std::string_view s, std::size_t i) noexcept {
    std::size_t j = i;
    while (j > 0) {
        --j;
        if ((static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) break;
    }
    return j;
}

std::string_view trim_blanks_right(std::string_view s) noexcept {
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

/// One shown line: its text and where the text after it starts.
struct Line_Piece {
    std::string_view text;
    std::size_t next = 0;
};

/// The line that starts at `pos` of `para` (a text without line feeds,
/// `pos` past any blank): everything when it fits, else up to the last
/// blank that fits, else as many characters as fit (at least one).
Line_Piece take_line(std::string_view para, std::size_t pos, float width,
                     const std::function<float(std::string_view)>& measure) {
    const std::string_view rest = para.substr(pos);
    if (measure(trim_blanks_right(rest)) <= width) return {trim_blanks_right(rest), para.size()};
    // Widths grow with the piece, so the first blank that does not fit ends the search.
    std::size_t best = std::string_view::npos;
    for (std::size_t b = pos + 1; b < para.size(); ++b) {
        if (!is_blank(para[b]) || is_blank(para[b - 1])) continue;
        if (measure(para.substr(pos, b - pos)) > width) break;
        best = b;
    }
    if (best != std::string_view::npos) return {para.substr(pos, best - pos), best};
    std::size_t end = next_char(para, pos);
    while (end < para.size()) {
        const std::size_t more = next_char(para, end);
        if (measure(para.substr(pos, more - pos)) > width) break;
        end = more;
    }
    return {para.substr(pos, end - pos), end};
}

} // namespace

float parse_c_float(std::string_view text, bool* ok) noexcept {
    text = trim_view(text, cs_whitespace);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    const bool good = ec == std::errc() && std::isfinite(v);
    if (!good) v = 0.0f;
    if (ok) *ok = good && end == text.data() + text.size();
    return v;
}

std::vector<std::pair<sz::string, sz::string>> key_value_list(std::string_view text, const sz::byteset& delims) {
    std::vector<std::pair<sz::string, sz::string>> out;
    Str_List items;
    split_trim(items, text, delims, cs_whitespace);
    for (const sz::string& it : items) {
        const std::string_view s(it);
        const auto p = s.find('=');
        const std::string_view k = p == std::string_view::npos ? s : s.substr(0, p);
        const std::string_view v = p == std::string_view::npos ? std::string_view() : s.substr(p + 1);
        out.emplace_back(sz::string(trim_view(k, cs_whitespace)), sz::string(trim_view(v, cs_whitespace)));
    }
    return out;
}

float place_text(int32_t anchor, int32_t align, float edge, float span, float len) noexcept {
    if (anchor == 2) {
        if (align == 1) return edge + (span - len);
        if (align == 2) return static_cast<float>(edge + static_cast<double>(span - len) / 2.0);
        return edge;
    }
    const float base = anchor == 1 ? edge + span : edge;
    if (align == 1) return base - len;
    if (align == 2) return static_cast<float>(base - static_cast<double>(len) / 2.0);
    return base;
}

sz::string ui_var_text(const UI_Var_Set& set, std::string_view name) {
    const auto it = set.vars.find(name);
    if (it == set.vars.end()) return sz::string(name);
    const UI_Var& v = it->second;
    if (v.type != UI_Var::k_text && v.evaluated) return v.value_text;
    return v.text;
}

Fitted_Text fit_text(std::string_view text, float width, int32_t max_lines,
                     const std::function<float(std::string_view)>& measure, bool keep_end) {
    Fitted_Text out;
    if (keep_end && max_lines <= 1 && text.find('\n') == std::string_view::npos && measure(text) > width) {
        std::string_view tail = text;
        std::string line;
        for (;;) {
            line.assign(k_ellipsis);
            line.append(tail);
            if (tail.empty() || measure(line) <= width) break;
            tail.remove_prefix(next_char(tail, 0));
        }
        out.lines.push_back(std::move(line));
        out.cut = true;
        return out;
    }
    const std::size_t limit = static_cast<std::size_t>(std::max(max_lines, 1));
    std::size_t last_start = 0; // where the last kept line starts in `text`
    std::size_t para_start = 0;
    while (para_start <= text.size()) {
        const std::size_t lf = std::min(text.find('\n', para_start), text.size());
        const std::string_view para = text.substr(para_start, lf - para_start);
        std::size_t pos = 0;
        do {
            while (pos < para.size() && is_blank(para[pos]) && !out.lines.empty()) ++pos;
            if (out.lines.size() == limit) {
                out.cut = true;
                break;
            }
            const Line_Piece line = pos < para.size() ? take_line(para, pos, width, measure) : Line_Piece{{}, pos};
            last_start = para_start + pos;
            out.lines.emplace_back(line.text);
            pos = line.next;
            while (pos < para.size() && is_blank(para[pos])) ++pos;
        } while (pos < para.size());
        if (out.cut) break;
        para_start = lf + 1;
    }
    if (out.cut) {
        // The last line takes what fits of the rest of the text, then the ellipsis.
        std::string_view rest = text.substr(last_start);
        const std::size_t lf = rest.find('\n');
        std::string_view head = lf == std::string_view::npos ? rest : rest.substr(0, lf);
        std::string line;
        for (;;) {
            head = trim_blanks_right(head);
            line.assign(head);
            line.append(k_ellipsis);
            if (head.empty() || measure(line) <= width) break;
            head = head.substr(0, prev_char(head, head.size()));
        }
        out.lines.back() = std::move(line);
    }
    return out;
}

} // namespace QEV::UI
