#pragma once
// The program's string type: StringZilla's string class of char (short texts
// inline, longer ones on the heap), plus the hashing the maps keyed by text use.

#include <stringzilla/stringzilla.hpp>

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace sz = ashvardanian::stringzilla;

using Str_List = std::vector<sz::string>;

/// Transparent hash and equality for maps keyed by program strings, so a
/// lookup with a literal or a view does not build a string.
struct Str_Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    std::size_t operator()(const sz::string& s) const noexcept { return (*this)(std::string_view(s)); }
    std::size_t operator()(const char* s) const noexcept { return (*this)(std::string_view(s)); }
};

struct Str_Equal {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

inline std::string_view as_view(const sz::string& s) noexcept { return {s.data(), s.size()}; }

/// The text as a StringZilla view. An empty `std::string_view` may hold a
/// null pointer (a default-constructed one does), and StringZilla's byte-set
/// searches compute `text + length` in C, which is undefined for a null
/// pointer even with length 0: such a text becomes an empty view of a static
/// empty string. Every StringZilla view of an outside text is made here.
inline sz::string_view as_sz_view(std::string_view s) noexcept {
    return s.data() ? sz::string_view(s.data(), s.size()) : sz::string_view("", 0);
}
