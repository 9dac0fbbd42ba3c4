#pragma once
// One parameter: every value a user, a preset, the saved state or a plug-in
// host can change. A parameter is a continuous float in [min, max], a list
// (an index into its items, or a bare index when it has none) or a text.
// Every setter sets `changed` to whether that call changed the value and
// then pushes the value into the parameter's ring (when it has one) and into
// its entry of the table's active A/B slot (when it has one).
//
// Ownership: parameters live in their `Param_Table` and are created only by
// `Param_Table::build_params`; a parameter owns its texts, items, tags, rule
// lists (with their expressions), ring and converters.
//
// Threads: a parameter has no lock. It is written on the main thread (UI
// edits, a plug-in's host tempo) and on timer 0 (information texts, preset
// and state loading), never on the audio thread. `set_value` on a continuous
// parameter without a ring and without an A/B entry (the host tempo) touches
// only numbers: no string copy, no allocation, no log. A text field must be
// written and read on one thread at a time, which callers arrange; host
// threads that need text use the const `format_*` functions, which write
// nothing into the parameter.

#include "foundation/Format_Rule.h"
#include "foundation/Param_Shared.h"
#include "foundation/Str.h"
#include "foundation/Text.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace QEV::PRM {

class Param_Table;
struct Param_Group;

/// Turns a normalised value (0..1) into display text. Stateless; any thread.
using Value_Formatter = std::function<sz::string(float)>;
/// Reads typed text into a normalised value: true and `x` written, or false
/// and `x` left alone. Stateless; any thread.
using Value_Parser = std::function<bool(const sz::string&, float&)>;

/// One value of one parameter: the current value, ring entries and the
/// entries of the undo, A/B and clipboard slots.
struct Param_Value {
    int32_t param_index = 0; ///< flat index of the parameter it belongs to
    int32_t list_index = 0;
    float value = 0.0f;
    sz::string text;
    sz::string display_text;

    /// Copies list index, value, text and display text; keeps `param_index`.
    void assign(const Param_Value& other);
};

/// One choice of a list parameter.
struct Param_Item {
    static constexpr int32_t k_flag_count = 8;

    float value = 0.0f;
    int32_t flags[k_flag_count] = {1, 1, 0, 0, 0, 0, 0, 0}; ///< flag 1: the choice is available
    sz::string label;
    sz::string text;
    sz::string text2;

    Param_Item() = default;
    /// An empty text takes the label; an empty second text takes the text.
    Param_Item(float value, std::string_view label, std::string_view text, std::string_view text2);
};

class Param {
public:
    enum Type : int32_t { k_float = 0, k_list = 2, k_string = 4, k_none = -1 };
    enum Text_Scale : int32_t { k_scale_rules = 0, k_scale_percent = 1, k_scale_db = 2 };

    // What the declaration fixes. Texts, tags and rules are shared with
    // every table of the process that declares the same (Param_Shared.h).
    Param_Table* owner = nullptr;
    int32_t type = k_float;
    uint8_t automatable = 0;
    uint8_t meta = 0;
    uint8_t update_mark = 0;
    int32_t local_index = 0;
    int32_t kind_index = 0;
    int32_t flat_index = 0;
    Tag_List tags;
    Shared_Text key;
    Shared_Text alias;
    Shared_Text base_key;
    Shared_Text name;
    Shared_Text code;
    Param_Rules rules[2];        ///< 0 the display rules, 1 the alternative set
    int32_t text_scale = k_scale_rules;
    int32_t decimals = -1;       ///< offered to a plug-in host; -1 = not set
    int32_t group_indices[4] = {0, -1, -1, -1};
    float min = 0.0f;
    float max = 1.0f;
    float def_val = 0.0f;
    Shared_Text def_text;
    int32_t group_index = -1;    ///< index of its group in the owner's list
    Shared_Text unit;
    Value_Formatter formatter;
    Value_Parser parser;

    // The value and its bookkeeping.
    uint8_t changed = 0;
    uint8_t synced = 0;
    std::vector<Param_Item> items;
    Param_Value cur;
    std::vector<Param_Value> ring;
    int32_t ring_pos = 0;

    // ---- setters [main-thread, timer-thread] ----

    /// Continuous only: clamps to [min, max] (NaN gives min); equal to the
    /// current value clears `changed` and stores nothing.
    void set_value(float value);
    /// Lists only: stores any index (-1 = no choice); equal clears `changed`.
    void set_index(int32_t index);
    /// `set_index` on a list that has items; nothing otherwise.
    void select_item(int32_t index);
    /// Lists with items: the first item with that label, else the fallback.
    void select_item_by_label(std::string_view label, int32_t fallback);
    /// Lists with items: the first item within 0.001 of the value, else the
    /// fallback.
    void select_item_by_value(float value, int32_t fallback);
    /// The preset reader's entry: a continuous parameter with a value parser
    /// parses the text; any other stores it (and with `reset_index` sets the
    /// list index to min) and pushes even when nothing changed.
    void set_text(std::string_view text, bool reset_index);
    /// Takes over a stored value (slots, undo): compares the value
    /// (continuous, clamped into the range), the list index (list) or the
    /// text (string) and copies the whole record when it differs.
    void assign_value(const Param_Value& value);
    void reset_to_default();
    /// True when `assign_value(value)` would change nothing: the parameter
    /// holds that value.
    bool holds(const Param_Value& value) const noexcept;
    /// Strings store the text; other types go through `set_from_text`.
    void set_str_val(sz::string text);
    /// Typed text to value (see Param_Text.cpp for the rules); text that does
    /// not convert, a list label no item has, or a bare index outside
    /// [min, max] leaves the value unchanged.
    void set_from_text(std::string_view text);

    // ---- bookkeeping ----

    /// Writes the record into the ring (when there is one) and into this
    /// parameter's entry of the active A/B slot (when it has one).
    void push_value(const Param_Value& value);
    /// Ring entry at (position + offset), wrapped: 0 the newest, -1 the one
    /// before. Null when the parameter has no ring.
    const Param_Value* get_ring_value(int32_t offset) const noexcept;
    /// Sizes the value ring (two entries where a previous value is needed).
    void set_ring_size(int32_t size);
    /// True when never synced or changed; marks the parameter synced.
    bool test_and_set_synced() noexcept;
    /// The first tag with this scope and category decides: true when `group`
    /// is empty or one of its groups.
    bool has_tag(std::string_view scope, std::string_view category, std::string_view group) const;
    void add_tag(std::string_view scope, std::string_view category, std::string_view group_text);
    /// name (the key when empty) and key get the suffix; the base key is the
    /// key argument; a non-empty alias suffix gives alias = key + alias suffix.
    void set_names(std::string_view name, std::string_view code, std::string_view key, std::string_view suffix,
                   std::string_view alias_suffix);
    /// Installs a formatter and parser pair, destroying the previous pair.
    void set_text_converters(Value_Formatter&& fmt, Value_Parser&& parse);
    void add_item(float value, std::string_view label, std::string_view text = {}, std::string_view text2 = {});

    // ---- reading ----

    float get_plain_value() const noexcept;
    /// With items: the selected item's value (0 outside the items); otherwise
    /// (value - min) / (max - min), 0 when max equals min.
    float get_norm_value() const noexcept;
    const sz::string& get_text_value() const noexcept { return cur.text; }
    /// String parameters: the text as "key=value;..." pairs; else empty.
    Str_Map get_text_value_map() const;
    int32_t get_item_count() const noexcept;
    int32_t find_item(std::string_view label) const noexcept;
    /// Text k of an item: -1 the label, 0 the text, 1 the second text. Empty
    /// for an item or k outside the items.
    const sz::string& get_item_text(int32_t item, int32_t k) const noexcept;
    /// Text k of the selected item; the display text when the index is -1;
    /// empty outside the items.
    const sz::string& get_selected_item_text(int32_t k) const noexcept;
    void set_item_text(std::string_view label, int32_t k, std::string_view text);
    /// Flag k (0..7) of an item, or of every item when `item` is -1.
    void set_item_flag(int32_t item, int32_t k, int32_t value);
    /// Text k (0 text, 1 second text) of each item, falling back to the text
    /// and then to the label when empty.
    Str_List list_item_texts(int32_t k) const;

    // ---- text ----

    /// The display text of the current value, stored in the current value's
    /// display text (it travels with the value into the slots) and returned.
    /// Rule list 1 is used when asked for and not empty. [main-thread, timer-thread]
    const sz::string& get_display_text(int32_t list = 0);
    /// The display text `get_display_text` would give for `value`, written
    /// into `out` only. For continuous and list parameters: [any-thread]
    void format_value_text_to(sz::string& out, const Param_Value& value, int32_t list = 0) const;
    /// The display text of a normalised value as a plug-in host passes it:
    /// continuous min + n·(max - min), lists the index nearest to that.
    /// Writes nothing into the parameter. [any-thread]
    sz::string format_norm_text(float norm, int32_t list = 0) const;
};

} // namespace QEV::PRM
