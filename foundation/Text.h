#pragma once
// Splitting, trimming and searching program text with StringZilla byte sets.
// Splitting rule: a text is cut at every byte of the delimiter set; adjacent,
// leading and trailing delimiters give empty pieces; an empty text is one
// empty piece.

#include "foundation/Str.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <array>
#include <cstdint>
#include <string_view>

inline const sz::byteset cs_comma{','};
inline const sz::byteset cs_semicolon{';'};
inline const sz::byteset cs_equals{'='};
inline const sz::byteset cs_ampersand{'&'};
inline const sz::byteset cs_slash{'/'};
inline const sz::byteset cs_bar{'|'};
inline const sz::byteset cs_minus{'-'};
inline const sz::byteset cs_plus{'+'};
inline const sz::byteset cs_space{' '};
inline const sz::byteset cs_whitespace{' ', '\t', '\n', '\v', '\f', '\r'};
/// The characters `is_number_text` accepts: "0123456789+-.".
inline const sz::byteset number_chars{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '-', '.'};

using Str_Map = boost::unordered_flat_map<sz::string, sz::string, Str_Hash, Str_Equal>;

/// True when every byte is one of "0123456789+-." (an empty text too).
bool is_number_text(std::string_view text) noexcept;

/// Index of the first piece equal to `token`, or -1.
int32_t find_token_index(std::string_view token, std::string_view list, const sz::byteset& delims) noexcept;

/// Index of the first piece of `list` that occurs inside `text`, or -1.
int32_t find_contained_token(std::string_view text, std::string_view list, const sz::byteset& delims) noexcept;

/// The text without the bytes of `trim` at both ends.
std::string_view trim_view(std::string_view text, const sz::byteset& trim) noexcept;

/// Appends every piece, trimmed at both ends, that is not empty after trimming.
void split_trim(Str_List& out, std::string_view text, const sz::byteset& delims, const sz::byteset& trim);

/// Splits into entries and each entry at its first separator byte into key
/// and value (not trimmed again); a later key overwrites an earlier one.
void parse_key_value_list(Str_Map& out, std::string_view text, const sz::byteset& delims,
                          const sz::byteset& separators, const sz::byteset& trim);

/// The entries of `list` not equal to any of `removals`, then `additions`,
/// joined with `separator`.
sz::string join_tokens(std::string_view separator, const Str_List& list, const Str_List& additions,
                       const Str_List& removals);

/// Head before the first opening character and the inner text up to the last
/// closing character; without both characters, the whole text and "".
std::array<sz::string, 2> split_at_brackets(std::string_view text, std::string_view pair);

/// Before the first opening character, between it and the first closing
/// character, after that; an empty list when either character is missing.
Str_List split_at_brackets3(std::string_view text, std::string_view pair);
