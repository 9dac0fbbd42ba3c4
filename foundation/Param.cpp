/*
 * Holds the value logic of a parameter: setters bring the input into shape, compare it with the
 * current record, and on a difference store it, set the changed mark and push the record. The push
 * is the single way into the ring and the owner's A/B slot, so code that writes the current record
 * directly leaves both behind. Which field counts as the value depends on the type: the float, the
 * list index or the text. The readers and item functions work on that same record and on the item
 * list.
 */
#include "foundation/Param.h"

#include "foundation/Number_Text.h"
#include "foundation/Param_Table.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace QEV::PRM {

namespace {

const sz::string& empty_text() noexcept {
    // Getters return references, so the empty result needs an object that outlives the call.
    static const sz::string empty;
    return empty;
}

} // namespace

void Param_Value::assign(const Param_Value& other) {
    if (this == &other) return;
    list_index = other.list_index;
    value = other.value;
    text = other.text;
    display_text = other.display_text;
}

// Members are initialised in declaration order, so text is already built when text2 falls back to
// it: label "A" alone fills all three with "A".
Param_Item::Param_Item(float v, std::string_view l, std::string_view t, std::string_view t2)
    : value(v), label(l), text(t.empty() ? l : t), text2(t2.empty() ? as_view(text) : t2) {}

void Param::set_value(float v) {
    if (type != k_float) return;
    // NaN fails every comparison and would pass both limits, so it is tested by name.
    if (std::isnan(v) || v < min) v = min;
    else if (v > max) v = max;
    if (v == cur.value) {
        changed = 0;
        return;
    }
    cur.value = v;
    changed = 1;
    push_value(cur);
}

void Param::set_index(int32_t index) {
    if (type != k_list) return;
    if (index == cur.list_index) {
        changed = 0;
        return;
    }
    cur.list_index = index;
    changed = 1;
    push_value(cur);
}

void Param::select_item(int32_t index) {
    if (type == k_list && !items.empty()) set_index(index);
}

void Param::select_item_by_label(std::string_view label, int32_t fallback) {
    if (type != k_list || items.empty()) return;
    int32_t i = find_item(label);
    // The fallback is stored unchecked, so -1 can be passed to mean no choice.
    set_index(i >= 0 ? i : fallback);
}

void Param::select_item_by_value(float value, int32_t fallback) {
    if (type != k_list || items.empty()) return;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The tolerance absorbs rounding in stored values; a NaN matches no item and ends at the
        // fallback.
        if (std::fabs(items[i].value - value) <= 0.001f) {
            set_index(static_cast<int32_t>(i));
            return;
        }
    }
    set_index(fallback);
}

void Param::set_text(std::string_view text, bool reset_index) {
    if (type == k_float && items.empty() && parser) {
        float x = 0.0f;
        if (!parser(sz::string(text), x)) return;
        if (std::isnan(x)) x = 1.0f;
        x = std::clamp(x, 0.0f, 1.0f);
        // The parser works in 0..1, so its result is scaled here: with min 20 and max 220, x =
        // 0.25 sets 70. The changed mark and the push are then left to set_value.
        set_value(min + x * (max - min));
        return;
    }
    bool differs = as_view(cur.text) != text;
    changed = differs ? 1 : 0;
    if (differs) cur.text = sz::string(text);
    if (reset_index) cur.list_index = trunc_to_i32(min);
    push_value(cur);
}

void Param::assign_value(const Param_Value& v) {
    switch (type) {
    case k_float: {
        // Slot values may come from files: keep them inside the range.
        float x = v.value;
        if (std::isnan(x) || x < min) x = min;
        else if (x > max) x = max;
        // Only the clamped number is compared, so a record that differs just in its texts is not
        // taken over.
        if (x == cur.value) {
            changed = 0;
            return;
        }
        cur.assign(v);
        // The copy brought in the raw number, which may be out of range; this puts the clamped one
        // back before the push.
        cur.value = x;
        break;
    }
    case k_list:
        if (v.list_index == cur.list_index) {
            changed = 0;
            return;
        }
        cur.assign(v);
        break;
    case k_string:
        if (v.text == cur.text) {
            changed = 0;
            return;
        }
        cur.assign(v);
        break;
    default:
        changed = 0;
        return;
    }
    changed = 1;
    push_value(cur);
}

bool Param::holds(const Param_Value& v) const noexcept {
    switch (type) {
    case k_float: {
        float x = v.value;
        // The clamp must match the one in assign_value, or the two would disagree on out-of-range
        // values: with max 1 and a current value of 1, a stored 5 counts as held.
        if (std::isnan(x) || x < min) x = min;
        else if (x > max) x = max;
        return x == cur.value;
    }
    case k_list: return v.list_index == cur.list_index;
    case k_string: return v.text == cur.text;
    default: return true;
    }
}

void Param::reset_to_default() {
    switch (type) {
    case k_string: set_str_val(def_text); break;
    // The default is kept as a float for lists too; truncation turns 2.0 into index 2.
    case k_list: set_index(trunc_to_i32(def_val)); break;
    case k_float: set_value(def_val); break;
    default: break;
    }
}

void Param::set_str_val(sz::string text) {
    if (type != k_string) {
        set_from_text(as_view(text));
        return;
    }
    // The comparison has to come before the move below, which empties the argument.
    if (text == cur.text) {
        changed = 0;
        return;
    }
    changed = 1;
    cur.text = std::move(text);
    if (items.empty()) cur.list_index = trunc_to_i32(min);
    push_value(cur);
}

void Param::push_value(const Param_Value& v) {
    if (!ring.empty()) {
        const int32_t n = static_cast<int32_t>(ring.size());
        // Advancing before writing keeps ring_pos on the newest entry, so with two entries the
        // other one holds the previous value.
        ring_pos = (ring_pos + 1) % n;
        ring[ring_pos].assign(v);
    }
    // Runs with or without a ring; the flat index tells the owner which entry to write.
    if (owner) owner->push_ab_value(flat_index, v);
}

const Param_Value* Param::get_ring_value(int32_t offset) const noexcept {
    if (ring.empty()) return nullptr;
    const int64_t n = static_cast<int64_t>(ring.size());
    int64_t i = (static_cast<int64_t>(ring_pos) + offset) % n;
    // The remainder of a negative number is negative in C++: with 2 entries at position 0, offset
    // -1 gives -1, which becomes 1.
    if (i < 0) i += n;
    return &ring[static_cast<std::size_t>(i)];
}

void Param::set_ring_size(int32_t size) {
    ring.assign(size > 0 ? static_cast<std::size_t>(size) : 0u, Param_Value{});
    // Later pushes keep an entry's param_index, so flat_index must be final before the ring is
    // sized. The entries start blank, not with the current value.
    for (auto& r : ring) r.param_index = flat_index;
    ring_pos = 0;
}

bool Param::test_and_set_synced() noexcept {
    // The changed mark is only read, so this keeps returning true until a setter call finds an
    // equal value and clears it.
    bool r = !synced || changed;
    synced = 1;
    return r;
}

bool Param::has_tag(std::string_view scope, std::string_view category, std::string_view group) const {
    for (const Param_Tag& t : tags) {
        if (as_view(t.scope) != scope || as_view(t.category) != category) continue;
        if (group.empty()) return true;
        for (const auto& g : t.groups)
            if (as_view(g) == group) return true;
        // Later tags with the same scope and category are not searched, even if they list the
        // group.
        return false;
    }
    return false;
}

void Param::add_tag(std::string_view scope, std::string_view category, std::string_view group_text) {
    tags = tags.with(scope, category, group_text);
}

void Param::set_names(std::string_view n, std::string_view c, std::string_view k, std::string_view suffix,
                      std::string_view alias_suffix) {
    std::string text(n.empty() ? k : n);
    text.append(suffix);
    name = text;
    code = c;
    base_key = k;
    text.assign(k).append(suffix);
    key = text;
    // Without an alias suffix an earlier alias stays. Key "gain" with suffix "_1" and alias suffix
    // "_a" gives key "gain_1" and alias "gain_a".
    if (!alias_suffix.empty()) {
        text.assign(k).append(alias_suffix);
        alias = text;
    }
}

void Param::set_text_converters(Value_Formatter&& fmt, Value_Parser&& parse) {
    formatter = std::move(fmt);
    parser = std::move(parse);
    // A moved-from std::function is left in an unspecified state; clearing makes the caller's
    // objects reliably empty.
    fmt = nullptr;
    parse = nullptr;
}

void Param::add_item(float value, std::string_view label, std::string_view text, std::string_view text2) {
    items.emplace_back(value, label, text, text2);
}

float Param::get_plain_value() const noexcept {
    switch (type) {
    case k_float: return cur.value;
    case k_list:
        // A list without items has no values to look up, so the index itself is the plain value.
        if (items.empty()) return static_cast<float>(cur.list_index);
        if (cur.list_index >= 0 && cur.list_index < static_cast<int32_t>(items.size()))
            return items[static_cast<std::size_t>(cur.list_index)].value;
        return 0.0f;
    default: return 0.0f;
    }
}

float Param::get_norm_value() const noexcept {
    if (!items.empty()) {
        // The item's value is returned as it stands, not scaled by min and max, so it lies in 0..1
        // only if the items were declared that way.
        if (cur.list_index >= 0 && cur.list_index < static_cast<int32_t>(items.size()))
            return items[static_cast<std::size_t>(cur.list_index)].value;
        return 0.0f;
    }
    const float range = max - min;
    if (range == 0.0f) return 0.0f;
    return (cur.value - min) / range;
}

Str_Map Param::get_text_value_map() const {
    Str_Map out;
    if (type == k_string) parse_key_value_list(out, as_view(cur.text), cs_semicolon, cs_equals, cs_whitespace);
    return out;
}

int32_t Param::get_item_count() const noexcept {
    return type == k_list ? static_cast<int32_t>(items.size()) : 0;
}

int32_t Param::find_item(std::string_view label) const noexcept {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (as_view(items[i].label) == label) return static_cast<int32_t>(i);
    return -1;
}

const sz::string& Param::get_item_text(int32_t item, int32_t k) const noexcept {
    if (item < 0 || item >= static_cast<int32_t>(items.size())) return empty_text();
    const Param_Item& it = items[static_cast<std::size_t>(item)];
    switch (k) {
    case -1: return it.label;
    case 0: return it.text;
    case 1: return it.text2;
    default: return empty_text();
    }
}

const sz::string& Param::get_selected_item_text(int32_t k) const noexcept {
    // With no item chosen, the display text stored in the record stands in, whatever k asks for.
    if (cur.list_index == -1) return cur.display_text;
    return get_item_text(cur.list_index, k);
}

void Param::set_item_text(std::string_view label, int32_t k, std::string_view text) {
    int32_t i = find_item(label);
    if (i < 0) return;
    Param_Item& it = items[static_cast<std::size_t>(i)];
    switch (k) {
    case -1: it.label = sz::string(text); break;
    case 0: it.text = sz::string(text); break;
    case 1: it.text2 = sz::string(text); break;
    default: break;
    }
}

void Param::set_item_flag(int32_t item, int32_t k, int32_t value) {
    // Checked before either branch, since k indexes a fixed array in each item.
    if (k < 0 || k >= Param_Item::k_flag_count) return;
    if (item == -1) {
        for (auto& it : items) it.flags[k] = value;
    } else if (item >= 0 && item < static_cast<int32_t>(items.size())) {
        items[static_cast<std::size_t>(item)].flags[k] = value;
    }
}

Str_List Param::list_item_texts(int32_t k) const {
    Str_List out;
    out.reserve(items.size());
    for (const auto& it : items) {
        // Any k other than 1 reads the first text, so the list has one entry per item, in item
        // order.
        const sz::string& t = k == 1 ? it.text2 : it.text;
        out.push_back(!t.empty() ? t : (!it.text.empty() ? it.text : it.label));
    }
    return out;
}

} // namespace QEV::PRM
