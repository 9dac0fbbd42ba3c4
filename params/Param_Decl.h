#pragma once
// The declaration recipe: one record describes what a parameter is (type,
// range, default, names, choices, display, initial value, tags), and
// `apply_decl` fills a parameter of a built table from it in a fixed order.
// The declaration tables are constant arrays of these records; loop families
// copy a template record, change the fields that vary and apply it once per
// member with the member's suffixes and group indices.
//
// Order inside one declaration (it matters where noted):
//   locate -> update mark -> type -> value ring (before any selection, so the
//   ring holds the first selection) -> range -> default -> unit -> names ->
//   choices (before the selection) -> group indices -> display (text scale,
//   rule text, decimals, default text) -> initial value -> converter pair
//   (after the percent text scale, which it resets) -> tags.
//
// A declaration runs once per table, on the thread that builds the core,
// before `sync_param`; it takes no lock.

#include "foundation/Param.h"
#include "foundation/Param_Table.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace QEV::PRM {

/// One choice: its value and label; an empty text falls back to the label.
struct Item_Decl {
    float value = 0.0f;
    std::string_view label{};
    std::string_view text{};

    constexpr Item_Decl(float v, std::string_view l, std::string_view t = {}) : value(v), label(l), text(t) {}
};

/// One tag: scope, category and the comma-separated group words.
struct Tag_Decl {
    std::string_view scope{};
    std::string_view category{};
    std::string_view groups{};
};

/// How a continuous parameter turns its value into text.
enum class Disp : uint8_t {
    none,    ///< lists and texts: the item label or the text
    percent, ///< text scale percent
    db,      ///< text scale dB
    rule,    ///< the rule text parsed into the first rule list
};

/// What the declaration leaves set.
enum class Init : uint8_t {
    none,         ///< nothing: value 0, index 0 or empty text as built
    value,        ///< continuous: `set_value(init_value)`
    select,       ///< list: `select_item(init_value)` (nothing without items)
    set_index,    ///< list: `set_index(init_value)`, also without items
    select_label, ///< list: `select_item_by_label(init_text, -1)`
    raw_index,    ///< list: the index written without the changed flag or a push
    reset,        ///< `reset_to_default()` (text: the default text)
    text,         ///< `set_str_val(init_text)`
};

struct Param_Decl {
    std::string_view key{};  ///< base key; the suffix is appended by `apply_decl`
    std::string_view code{}; ///< shared by every member of a family
    std::string_view name{}; ///< empty: the key
    int32_t type = Param::k_float;
    uint8_t update_mark = 0;
    float min = 0.0f;
    float max = 1.0f;
    float def = 0.0f; ///< value, or the default item index of a list
    std::string_view unit{};
    std::string_view def_text{}; ///< text parameters: what a reset restores
    std::span<const Item_Decl> items{};
    Disp disp = Disp::none;
    std::string_view rule{};
    int32_t decimals = -1;
    Init init = Init::none;
    float init_value = 0.0f; ///< the value, or the index for the list kinds
    std::string_view init_text{};
    std::span<const Tag_Decl> tags{};
    int32_t ring = 0;          ///< value-ring entries (2 where a previous value is read)
    int32_t fx_type = -1;      ///< >= 0: install the transform converter pair (fx_type, fx_index)
    int32_t fx_index = -1;
};

/// Where one declaration goes and the suffixes of its family member.
struct Decl_Site {
    int32_t group = 0;
    std::array<int32_t, 3> idx{0, 0, 0}; ///< i, j, k (unused dimensions ignored)
    std::string_view suffix{};
    std::string_view alias_suffix{};
};

/// Fills the parameter at the site from the record, in the order above, and
/// stores the site's indices as the parameter's group indices (as many as
/// the group has dimensions). False, with a log line, when the site lies
/// outside the table's groups (nothing is written then).
[[nodiscard]] bool apply_decl(Param_Table& table, const Param_Decl& decl, const Decl_Site& site);

/// The converter pair and unit text of transform type `t`, parameter `j`,
/// with the text scale set back to rules; parameters without a pair (INVERT
/// 0, 1 and 4) are left as they are. False when there is no pair.
bool set_transform_param_converters(Param& param, int32_t t, int32_t j);

} // namespace QEV::PRM
