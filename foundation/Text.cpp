/*
 * Cuts delimited text into pieces, trims them, looks them up, and joins or splits texts at
 * brackets. The token searches and `split_trim` all walk the text through `for_each_piece`, whose
 * callback returns false to stop early. `parse_key_value_list` builds on `split_trim`, which in
 * turn uses `trim_view`. Views passed to callbacks or returned by `trim_view` point into the
 * caller's text and must not outlive it, while the lists, maps and joined strings own their
 * copies.
 */
#include "foundation/Text.h"

namespace {

using sz_view = sz::string_view;

// Calls fn(piece) for every piece of the text, in order.
template <typename Fn>
void for_each_piece(std::string_view text, const sz::byteset& delims, Fn&& fn) {
    sz_view rest = as_sz_view(text);
    while (true) {
        std::size_t p = rest.find_first_of(delims);
        if (p == sz_view::npos) {
            // The last piece has no delimiter after it, so the callback's answer no longer
            // matters. After a trailing delimiter `rest` is empty and this passes the final empty
            // piece: "a," gives "a" and "".
            fn(std::string_view(rest.data(), rest.size()));
            return;
        }
        if (!fn(std::string_view(rest.data(), p))) return;
        rest = rest.substr(p + 1);
    }
}

} // namespace

bool is_number_text(std::string_view text) noexcept {
    return as_sz_view(text).find_first_not_of(number_chars) == sz_view::npos;
}

int32_t find_token_index(std::string_view token, std::string_view list, const sz::byteset& delims) noexcept {
    int32_t index = 0, found = -1;
    for_each_piece(list, delims, [&](std::string_view piece) {
        if (piece == token) {
            found = index;
            return false;
        }
        ++index;
        return true;
    });
    return found;
}

int32_t find_contained_token(std::string_view text, std::string_view list, const sz::byteset& delims) noexcept {
    int32_t index = 0, found = -1;
    for_each_piece(list, delims, [&](std::string_view piece) {
        // An empty piece occurs in every text, so a list with a leading delimiter, or an empty
        // list, gives index 0.
        if (text.find(piece) != std::string_view::npos) {
            found = index;
            return false;
        }
        ++index;
        return true;
    });
    return found;
}

std::string_view trim_view(std::string_view text, const sz::byteset& trim) noexcept {
    const sz_view v = as_sz_view(text);
    std::size_t first = v.find_first_not_of(trim);
    if (first == sz_view::npos) return {};
    // This search always finds a byte, since the one at `first` is not in the trim set.
    std::size_t last = v.find_last_not_of(trim);
    return text.substr(first, last - first + 1);
}

void split_trim(Str_List& out, std::string_view text, const sz::byteset& delims, const sz::byteset& trim) {
    if (text.empty()) return;
    std::size_t count = 0;
    // The first pass only counts, so the list grows at most once. The count includes pieces that
    // trim to nothing and is therefore an upper limit.
    for_each_piece(text, delims, [&](std::string_view) { return ++count, true; });
    out.reserve(out.size() + count);
    for_each_piece(text, delims, [&](std::string_view piece) {
        std::string_view t = trim_view(piece, trim);
        if (!t.empty()) out.emplace_back(t);
        return true;
    });
}

void parse_key_value_list(Str_Map& out, std::string_view text, const sz::byteset& delims,
                          const sz::byteset& separators, const sz::byteset& trim) {
    Str_List entries;
    split_trim(entries, text, delims, trim);
    for (const auto& e : entries) {
        // Only the first separator splits, so with "=" the entry "a=1=2" maps "a" to "1=2". An
        // entry without a separator becomes a key with an empty value.
        std::size_t p = e.find_first_of(separators);
        if (p == sz::string::npos)
            out[e] = sz::string();
        else
            out[e.substr(0, p)] = e.substr(p + 1);
    }
}

sz::string join_tokens(std::string_view separator, const Str_List& list, const Str_List& additions,
                       const Str_List& removals) {
    sz::string out;
    bool first = true;
    auto add = [&](const sz::string& s) {
        // A flag rather than a test for empty output, so an empty first entry still gets its
        // separator: "" and "a" joined with "," give ",a".
        if (!first) out.append(separator);
        out.append(s);
        first = false;
    };
    for (const auto& s : list) {
        bool removed = false;
        for (const auto& r : removals)
            if (s == r) removed = true;
        if (!removed) add(s);
    }
    // Additions are not compared with `removals` or `list`, so a text in both can appear twice.
    for (const auto& s : additions) add(s);
    return out;
}

std::array<sz::string, 2> split_at_brackets(std::string_view text, std::string_view pair) {
    if (pair.size() < 2) return {sz::string(text), sz::string()};
    std::size_t open = text.find(pair[0]);
    // Searching from the end keeps nested brackets whole: "f(a(b))" gives "f" and "a(b)".
    std::size_t close = text.rfind(pair[1]);
    if (open == std::string_view::npos || close == std::string_view::npos) return {sz::string(text), sz::string()};
    // A closing character before the opening one leaves the inner text open-ended.
    std::size_t end = close > open ? close : text.size();
    return {sz::string(text.substr(0, open)), sz::string(text.substr(open + 1, end - open - 1))};
}

Str_List split_at_brackets3(std::string_view text, std::string_view pair) {
    if (pair.size() < 2) return {};
    std::size_t open = text.find(pair[0]);
    // Takes the first closing character, unlike `split_at_brackets`, so "f(a(b))" gives "f", "a(b"
    // and ")".
    std::size_t close = text.find(pair[1]);
    if (open == std::string_view::npos || close == std::string_view::npos) return {};
    Str_List out;
    out.emplace_back(text.substr(0, open));
    if (close > open) {
        out.emplace_back(text.substr(open + 1, close - open - 1));
        out.emplace_back(text.substr(close + 1));
    } else {
        // Without a closing character after the opening one, both tails run to the end and may
        // overlap: ")x(ab" gives ")x", "ab" and "x(ab".
        out.emplace_back(text.substr(open + 1));
        out.emplace_back(text.substr(close + 1));
    }
    return out;
}
