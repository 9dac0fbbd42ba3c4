/*
 * Builds a flat array of parameters from declared groups, looks them up by key, group indices or
 * flat index, and keeps undo, A/B and clipboard copies of their values. Groups are declared first,
 * build_params lays the parameters out, and sync_param then derives the lookup index and empties
 * the value stores; copy_declarations can replace the first two steps with another table's
 * results. Slot entries follow the order of the index's undo or A/B list, not the flat order. A/B
 * stores read from entries shared across tables until they are written, when they get entries of
 * their own.
 */
#include "foundation/Param_Table.h"

#include "foundation/Debug_Log.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace QEV::PRM {

namespace {

constexpr const char* k_log_tag = "param";
constexpr const char* k_sync_tag = "CORE.PARAM.SYNC.STR.ID";
// Far above any declaration; keeps a mistyped size from overflowing the
// 32-bit indices or asking for an impossible allocation.
constexpr uint64_t k_max_group_params = 1u << 20;

using Slot = Param_Table::Slot;

// The value is compared by its bytes, to agree with slot_hash, which mixes bits. An == on
// floating-point numbers would call a NaN unequal to itself, so a slot holding one could never be
// shared.
bool same_value(const Param_Value& a, const Param_Value& b) noexcept {
    return a.param_index == b.param_index && a.list_index == b.list_index &&
           std::memcmp(&a.value, &b.value, sizeof a.value) == 0 && a.text == b.text &&
           a.display_text == b.display_text;
}

// Equal slots must hash alike, but unequal ones may collide: share_slot still compares the entries
// in full.
std::size_t slot_hash(const Slot& s) noexcept {
    std::size_t h = s.size();
    auto mix = [&h](std::size_t x) { h ^= x + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    for (const Param_Value& v : s) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v.value, sizeof bits);
        mix(static_cast<std::size_t>(v.param_index));
        // The cast through uint32_t keeps a negative index from being sign-extended: -1 is mixed
        // as 4294967295.
        mix(static_cast<std::size_t>(static_cast<uint32_t>(v.list_index)));
        mix(bits);
        // Only the lengths of the texts count. A 3-character text with a 5-character display text
        // mixes 3 + 31 * 5 = 158, whatever the characters are.
        mix(v.text.size() + 31 * v.display_text.size());
    }
    return h;
}

/// Read-only slot entries shared by the tables of the process (every plug-in
/// instance of a module starts with the same values): a slot given here
/// comes back as the shared copy of equal entries when one is alive, else
/// becomes one. Entries live as long as a table refers to them.
/// [main-thread, timer-thread]
std::shared_ptr<const Slot> share_slot(Slot&& slot) {
    // The weak pointer lets the entries die with the last table that refers to them; the hash kept
    // beside it spares most full comparisons.
    struct Shared {
        std::size_t hash;
        std::weak_ptr<const Slot> entries;
    };
    static std::mutex mutex;
    static std::vector<Shared> shared;
    // Hashed before the lock is taken, so other threads do not wait for the walk over the entries.
    const std::size_t hash = slot_hash(slot);
    // Held through both search and insertion; otherwise two threads bringing equal slots could
    // each miss the other's and add a copy.
    std::lock_guard lock(mutex);
    std::erase_if(shared, [](const Shared& s) { return s.entries.expired(); });
    for (const Shared& s : shared) {
        if (s.hash != hash) continue;
        // The last owner may let go after the erase above, since owners release without this
        // mutex. Locking the weak pointer either secures the entries for the caller or gives null.
        std::shared_ptr<const Slot> alive = s.entries.lock();
        if (alive && alive->size() == slot.size() &&
            std::equal(alive->begin(), alive->end(), slot.begin(), same_value))
            return alive;
    }
    auto made = std::make_shared<const Slot>(std::move(slot));
    shared.push_back({hash, made});
    return made;
}

} // namespace

// The index is never left null, so lookups made before any declaration find nothing instead of
// dereferencing a null pointer.
Param_Table::Param_Table() : index_(empty_index(0)) {
    null_param_.owner = nullptr;
    null_param_.type = Param::k_none;
    null_param_.flat_index = -1;
}

// Fills an element that groups already has; the caller must size groups beforehand. Dimensions are
// used from the left and a zero ends them, so (3, 4, 0, 0) gives dim_count 2 and 12 parameters. A
// refused declaration leaves the group as it was, because every check comes before the first
// write.
bool Param_Table::declare_group(int32_t group, int32_t kind, std::string_view name, uint64_t d0, uint64_t d1,
                                uint64_t d2, uint64_t d3) {
    if (group < 0 || group >= static_cast<int32_t>(groups.size())) {
        dlog().print_tag(k_log_tag, 0, "error: group %d [%.*s] outside the %d declared groups", group,
                         static_cast<int>(name.size()), name.data(), static_cast<int>(groups.size()));
        return false;
    }
    // Bounding each dimension first keeps the product below from wrapping: count and d are both at
    // most 2^20 when multiplied, so the result is at most 2^40 before it is tested.
    for (uint64_t d : {d0, d1, d2, d3}) {
        if (d > k_max_group_params) {
            dlog().print_tag(k_log_tag, 0, "error: group %d [%.*s] dimension %llu too large", group,
                             static_cast<int>(name.size()), name.data(), static_cast<unsigned long long>(d));
            return false;
        }
    }
    uint64_t count = d0;
    for (uint64_t d : {d1, d2, d3}) {
        if (d == 0) break;
        count *= d;
        if (count > k_max_group_params) {
            dlog().print_tag(k_log_tag, 0, "error: group %d [%.*s] has too many parameters", group,
                             static_cast<int>(name.size()), name.data());
            return false;
        }
    }
    Param_Group& g = groups[static_cast<std::size_t>(group)];
    g.index = group;
    g.kind = kind;
    g.name = sz::string(name);
    g.d0 = d0;
    g.d1 = d1;
    g.d2 = d2;
    g.d3 = d3;
    if (d3 != 0) {
        g.dim_count = 4;
        g.param_count = d0 * d1 * d2 * d3;
    } else if (d2 != 0) {
        g.dim_count = 3;
        g.param_count = d0 * d1 * d2;
    } else if (d1 != 0) {
        g.dim_count = 2;
        g.param_count = d0 * d1;
    } else {
        g.dim_count = 1;
        g.param_count = d0;
    }
    return true;
}

// Lays the groups out one after another and gives each two bases: its start in the whole table and
// its start among groups of the same kind. With kinds 0, 1, 0 and sizes 3, 4, 2, flat_base is 0,
// 3, 7 and kind_base is 0, 0, 3, so element 1 of the last group has flat_index 8 and kind_index 4.
void Param_Table::build_params() {
    params.clear();
    first_kind1_group = -1;
    std::map<int32_t, int32_t> kind_totals;
    int32_t total = 0;
    for (const Param_Group& g : groups) total += static_cast<int32_t>(g.param_count);
    params.reserve(static_cast<std::size_t>(total));
    int32_t flat = 0;
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        Param_Group& g = groups[gi];
        g.index = static_cast<int32_t>(gi);
        if (g.kind == 1 && first_kind1_group < 0) first_kind1_group = g.index;
        // A reference into the map, so the addition below carries over to the next group of this
        // kind. The base must be read before that addition.
        int32_t& kind_total = kind_totals[g.kind];
        g.kind_base = kind_total;
        g.flat_base = flat;
        const int32_t c = static_cast<int32_t>(g.param_count);
        kind_total += c;
        flat += c;
        for (int32_t j = 0; j < c; ++j) {
            Param& p = params.emplace_back();
            p.owner = this;
            p.group_index = g.index;
            p.local_index = j;
            p.kind_index = j + g.kind_base;
            p.flat_index = j + g.flat_base;
            p.cur.param_index = p.flat_index;
        }
    }
    // The old index describes parameters that are gone. Until sync_param derives a new one, key
    // lookups return -1 and push_ab_value ignores every parameter.
    index_ = empty_index(params.size());
    index_from_declarations_ = false;
}

void Param_Table::copy_declarations(const std::vector<Param_Group>& from_groups, const std::vector<Param>& from_params,
                                    int32_t first_kind1, std::shared_ptr<const Param_Index> index) {
    groups = from_groups;
    params = from_params;
    // The copied parameters still point to the table they came from.
    for (Param& p : params) p.owner = this;
    first_kind1_group = first_kind1;
    // An index made for another number of parameters would give wrong positions, so it is dropped
    // and sync_param derives one. This test must stay ahead of the next line, which moves the
    // pointer away.
    index_from_declarations_ = index && index->ab_position.size() == params.size();
    index_ = index_from_declarations_ ? std::move(index) : empty_index(params.size());
}

std::shared_ptr<const Param_Index> Param_Table::empty_index(std::size_t count) {
    auto index = std::make_shared<Param_Index>();
    index->ab_position.assign(count, -1);
    return index;
}

const Param_Group* Param_Table::get_group(int32_t group) const noexcept {
    if (group < 0 || group >= static_cast<int32_t>(groups.size())) return nullptr;
    return &groups[static_cast<std::size_t>(group)];
}

// Turns up to four indices into one, with the last used dimension running fastest. In a 2 x 3 x 4
// group, (1, 2, 3) gives (1 * 3 + 2) * 4 + 3 = 23, the last of 24. Selector 0 returns that local
// index, 1 adds kind_base and 2 adds flat_base. Indices of unused dimensions are ignored; a bad
// argument is logged and gives -1.
int32_t Param_Table::calc_index(int32_t selector, int32_t group, int32_t i, int32_t j, int32_t k, int32_t l) const {
    const Param_Group* g = get_group(group);
    auto inside = [](int32_t v, uint64_t d) { return v >= 0 && static_cast<uint64_t>(v) < d; };
    bool ok = g && selector >= 0 && selector <= 2 && inside(i, g->d0);
    if (ok && g->d1 != 0) ok = inside(j, g->d1);
    if (ok && g->d2 != 0) ok = inside(k, g->d2);
    if (ok && g->d3 != 0) ok = inside(l, g->d3);
    if (!ok) {
        dlog().print_tag(k_log_tag, 0, "error: calc_index(%d, %d, %d, %d, %d, %d) outside the group", selector, group,
                         i, j, k, l);
        return -1;
    }
    int64_t idx;
    if (g->d3 != 0) idx = ((int64_t(i) * int64_t(g->d1) + j) * int64_t(g->d2) + k) * int64_t(g->d3) + l;
    else if (g->d2 != 0) idx = (int64_t(i) * int64_t(g->d1) + j) * int64_t(g->d2) + k;
    else if (g->d1 != 0) idx = int64_t(i) * int64_t(g->d1) + j;
    else idx = i;
    if (selector == 1) idx += g->kind_base;
    else if (selector == 2) idx += g->flat_base;
    return static_cast<int32_t>(idx);
}

// An index outside the table yields the one inert parameter. Each such call resets it, so a
// reference from an earlier failed call loses whatever was written through it.
Param& Param_Table::at(uint32_t flat_index) {
    if (flat_index < params.size()) return params[flat_index];
    dlog().print_tag(k_log_tag, 0, "error: parameter index %u outside the table (%d)", flat_index, size());
    // The inert parameter absorbs writes; reset it so no caller sees another's.
    null_param_ = Param{};
    null_param_.type = Param::k_none;
    null_param_.flat_index = -1;
    return null_param_;
}

const Param& Param_Table::at(uint32_t flat_index) const {
    if (flat_index < params.size()) return params[flat_index];
    dlog().print_tag(k_log_tag, 0, "error: parameter index %u outside the table (%d)", flat_index, size());
    return null_param_;
}

Param& Param_Table::get_param(int32_t group, int32_t i, int32_t j, int32_t k, int32_t l) {
    const int32_t idx = calc_index(2, group, i, j, k, l);
    // A failed calc_index becomes an index no table reaches, which sends at() down its
    // inert-parameter path.
    return at(idx < 0 ? UINT32_MAX : static_cast<uint32_t>(idx));
}

// Keys go before aliases: an alias spelled like another parameter's key never hides that key.
// Returns -1 when nothing matches.
int32_t Param_Table::find_index(std::string_view key, bool alias_allowed) const {
    auto it = index_->key_map.find(key);
    if (it != index_->key_map.end()) return it->second;
    if (alias_allowed) {
        auto a = index_->alias_map.find(key);
        if (a != index_->alias_map.end()) return a->second;
    }
    return -1;
}

// Appends in table order without clearing out, so results of several calls can be gathered in one
// list.
void Param_Table::find_by_base_key(std::string_view base_key, std::vector<int32_t>& out) const {
    for (const Param& p : params)
        if (as_view(p.base_key) == base_key) out.push_back(p.flat_index);
}

// A -1 in the pattern fits any index, and a pattern shorter than four leaves the remaining indices
// free: {2, -1} finds every parameter of the base key whose first index is 2. An empty pattern
// finds nothing.
void Param_Table::find_by_base_key_indices(std::string_view base_key, std::vector<int32_t>& out,
                                           const std::vector<int32_t>& pattern) const {
    if (pattern.empty() || pattern.size() > 4) return;
    for (const Param& p : params) {
        if (as_view(p.base_key) != base_key) continue;
        bool fits = true;
        for (std::size_t k = 0; k < pattern.size() && fits; ++k)
            fits = pattern[k] == -1 || pattern[k] == p.group_indices[k];
        if (fits) out.push_back(p.flat_index);
    }
}

// The way back from calc_index for selectors 1 and 2; a local index alone does not tell which
// group it belongs to. With kind_base 3 and 4 parameters, index 5 under selector 1 is local 2. The
// outputs are written only on success.
bool Param_Table::find_group_indices(int32_t kind, int32_t selector, int32_t index, int32_t& group,
                                     std::array<int64_t, 4>& indices) const {
    if (selector != 1 && selector != 2) return false;
    for (const Param_Group& g : groups) {
        if (g.kind != kind) continue;
        const int32_t base = selector == 1 ? g.kind_base : g.flat_base;
        const int64_t local = int64_t(index) - base;
        if (local < 0 || local >= static_cast<int64_t>(g.param_count)) continue;
        const int64_t flat = g.flat_base + local;
        // Groups can already carry counts while params has not been built from them yet.
        if (flat >= static_cast<int64_t>(params.size())) return false;
        const Param& p = params[static_cast<std::size_t>(flat)];
        group = g.index;
        for (int q = 0; q < 4; ++q) indices[static_cast<std::size_t>(q)] = p.group_indices[q];
        return true;
    }
    return false;
}

int32_t Param_Table::count_params_of_kind(int32_t kind) const {
    int64_t n = 0;
    for (const Param_Group& g : groups)
        if (g.kind == kind) n += static_cast<int64_t>(g.param_count);
    return static_cast<int32_t>(n);
}

int32_t Param_Table::count_tagged(std::string_view scope, std::string_view category, std::string_view group) const {
    int32_t n = 0;
    for (const Param& p : params)
        if (p.has_tag(scope, category, group)) ++n;
    return n;
}

// Must run after the parameters are built or copied and before slots are used, and it discards
// whatever the undo, A/B and clipboard stores held. The index comes first because the slots take
// their entries from its lists.
void Param_Table::sync_param() {
    const bool log = dlog().is_enabled(k_sync_tag, 1);
    if (log) {
        dlog().print(0, "sync_param()");
        dlog().print(1, "NP = %d", size());
    }
    // An index accepted by copy_declarations is reused, which saves the walk over all parameters;
    // the per-parameter log lines then do not appear.
    if (!index_from_declarations_ || index_->ab_position.size() != params.size()) index_ = derive_index(log);
    // Clearing before resizing matters: resize alone would keep the values of slots that already
    // exist. The clamp stops a negative count from turning into a huge size.
    undo_.clear();
    undo_.resize(static_cast<std::size_t>(std::max(undo_slot_count, 0)));
    const std::vector<int32_t>& ab_list = index_->ab_list;
    // Every A/B slot and the clipboard read as new values until written.
    Slot fresh(ab_list.size());
    for (std::size_t p = 0; p < ab_list.size(); ++p) fresh[p].param_index = ab_list[p];
    std::shared_ptr<const Slot> shared = share_slot(std::move(fresh));
    for (Ab_Store& a : ab_) {
        // Swapping with a temporary also frees the memory, and an empty own is what makes ab_slot
        // read the shared entries.
        Slot().swap(a.own);
        a.shared = shared;
    }
}

std::shared_ptr<const Param_Index> Param_Table::derive_index(bool log) const {
    auto made = std::make_shared<Param_Index>();
    Index_Map& key_map = made->key_map;
    Index_Map& alias_map = made->alias_map;
    for (const Param& p : params) {
        const int32_t i = p.flat_index;
        if (log) {
            const Param_Group* g = get_group(p.group_index);
            dlog().print(1, "[%s]", p.key.c_str());
            dlog().print(2, "id = %d, iG = %d [%s]", i, p.group_index, g ? g->name.c_str() : "");
        }
        if (!p.key.empty()) {
            auto [it, inserted] = key_map.try_emplace(as_view(p.key), i);
            if (!inserted) {
                dlog().print_tag(k_log_tag, 0, "warning: key [%s] declared twice (%d, %d); the later one is used",
                                 p.key.c_str(), it->second, i);
                // try_emplace left the earlier index in place so that the warning could name both;
                // now the later one takes over. A repeated alias is replaced without a warning.
                it->second = i;
            }
        }
        if (!p.alias.empty()) alias_map[as_view(p.alias)] = i;
        if (p.has_tag("shared", "ab", "")) made->ab_list.push_back(i);
        if (p.has_tag("shared", "undo", "")) made->undo_list.push_back(i);
    }
    // The inverse of ab_list: with 6 parameters and ab_list {2, 5}, ab_position is -1, -1, 0, -1,
    // -1, 1. It lets push_ab_value find a slot entry without searching.
    made->ab_position.assign(params.size(), -1);
    for (std::size_t p = 0; p < made->ab_list.size(); ++p)
        made->ab_position[static_cast<std::size_t>(made->ab_list[p])] = static_cast<int32_t>(p);
    return made;
}

// ---- undo slots ----------------------------------------------------------------

const Param_Table::Slot& Param_Table::undo_slot(int32_t slot) const noexcept {
    if (slot < 0 || slot >= undo_slot_total()) return k_no_slot;
    return undo_[static_cast<std::size_t>(slot)];
}

bool Param_Table::store_undo_slot(int32_t slot) {
    if (slot < 0 || slot >= undo_slot_total()) {
        dlog().print_tag(k_log_tag, 0, "warning: store_undo_slot: slot %d outside 0..%d refused", slot,
                         undo_slot_total() - 1);
        return false;
    }
    Slot& s = undo_[static_cast<std::size_t>(slot)];
    // A slot is empty after sync_param and gets its entries at the first store; later stores reuse
    // them and only assign values.
    if (s.size() != index_->undo_list.size()) {
        s.assign(index_->undo_list.size(), Param_Value{});
        for (std::size_t p = 0; p < index_->undo_list.size(); ++p) s[p].param_index = index_->undo_list[p];
    }
    for (Param_Value& v : s)
        if (is_valid_index(v.param_index)) v.assign(params[static_cast<std::size_t>(v.param_index)].cur);
    return true;
}

bool Param_Table::restore_undo_slot(int32_t slot) {
    if (slot < 0 || slot >= undo_slot_total()) {
        dlog().print_tag(k_log_tag, 0, "warning: restore_undo_slot: slot %d outside 0..%d refused", slot,
                         undo_slot_total() - 1);
        return false;
    }
    // A slot that was never stored has no entries, so restoring it changes nothing and still
    // returns true.
    for (const Param_Value& v : undo_[static_cast<std::size_t>(slot)])
        if (is_valid_index(v.param_index)) params[static_cast<std::size_t>(v.param_index)].assign_value(v);
    return true;
}

bool Param_Table::undo_slot_holds_current(int32_t slot) const {
    const Slot& s = undo_slot(slot);
    // Without this test a never-stored slot would pass the loop below untouched and count as
    // holding the current values.
    if (s.empty() && !index_->undo_list.empty()) return false;
    for (const Param_Value& v : s) {
        if (!is_valid_index(v.param_index)) continue;
        const Param& p = params[static_cast<std::size_t>(v.param_index)];
        if (!p.holds(v)) return false;
    }
    return true;
}

// ---- A/B slots and clipboard ------------------------------------------------------

const Param_Table::Slot Param_Table::k_no_slot;

// The clipboard lives in ab_ right behind the A/B slots. k_slot_current has no store, since it
// stands for the parameters' own values, and gives -1 like an invalid number.
int32_t Param_Table::store_index(int32_t slot) noexcept {
    if (slot >= 0 && slot < k_ab_slot_count) return slot;
    return slot == k_slot_clipboard ? k_ab_slot_count : -1;
}

const Param_Table::Slot& Param_Table::ab_slot(int32_t slot) const noexcept {
    const int32_t k = store_index(slot);
    if (k < 0) return k_no_slot;
    const Ab_Store& a = ab_[static_cast<std::size_t>(k)];
    // Own entries win over shared ones, so code that sets shared must also empty own for the
    // change to be seen.
    if (!a.own.empty() || !a.shared) return a.own;
    return *a.shared;
}

Param_Table::Slot* Param_Table::ab_slot_for_write(int32_t slot) {
    const int32_t k = store_index(slot);
    if (k < 0) return nullptr;
    Ab_Store& a = ab_[static_cast<std::size_t>(k)];
    // The shared entries stay referenced until the next seed or share, so a
    // reference a caller took to them before this call stays valid.
    if (a.own.empty() && a.shared) a.own = *a.shared;
    return &a.own;
}

// Gives every A/B slot the current values through one shared block, so the slots cost no separate
// copies until one is written. The clipboard keeps its content.
void Param_Table::seed_ab_slots() {
    Slot current(index_->ab_list.size());
    for (std::size_t p = 0; p < index_->ab_list.size(); ++p) {
        current[p].param_index = index_->ab_list[p];
        if (is_valid_index(index_->ab_list[p])) current[p].assign(params[static_cast<std::size_t>(index_->ab_list[p])].cur);
    }
    std::shared_ptr<const Slot> shared = share_slot(std::move(current));
    for (int32_t k = 0; k < k_ab_slot_count; ++k) {
        Ab_Store& a = ab_[static_cast<std::size_t>(k)];
        Slot().swap(a.own);
        a.shared = shared;
    }
}

void Param_Table::share_ab_slots() {
    const int32_t active = get_active_ab_slot();
    for (int32_t k = 0; k < k_ab_store_count; ++k) {
        Ab_Store& a = ab_[static_cast<std::size_t>(k)];
        // The active slot keeps its own entries because push_ab_value writes there; shared ones
        // would have to be copied again at the next value.
        if (k == active || a.own.empty()) continue;
        a.shared = share_slot(std::move(a.own));
        // A moved-from vector is not promised to be empty, and ab_slot depends on that.
        Slot().swap(a.own);
    }
}

// Records one value in the active A/B slot. Nothing happens for a parameter outside the A/B list,
// or while the current values or the clipboard are selected. The first write after seeding copies
// the slot's shared entries.
void Param_Table::push_ab_value(int32_t flat_index, const Param_Value& value) {
    if (flat_index < 0 || flat_index >= static_cast<int32_t>(index_->ab_position.size())) return;
    const int32_t pos = index_->ab_position[static_cast<std::size_t>(flat_index)];
    if (pos < 0) return;
    const int32_t slot = active_ab_.load(std::memory_order_acquire);
    if (slot < 0 || slot >= k_ab_slot_count) return;
    Slot* s = ab_slot_for_write(slot);
    // After copy_declarations brought an index but before sync_param ran, positions exist while
    // the slots are still empty; the size test covers that.
    if (s && pos < static_cast<int32_t>(s->size())) (*s)[static_cast<std::size_t>(pos)].assign(value);
}

bool Param_Table::check_ab_slot(int32_t slot, const char* what) const {
    if (slot >= k_slot_clipboard && slot < k_ab_slot_count) return true;
    dlog().print_tag(k_log_tag, 0, "warning: %s: slot %d outside -2..3 refused", what, slot);
    return false;
}

// Copies between any two of the A/B slots, the clipboard and the current values. Writing to the
// current values goes through each parameter's assign_value, while writing to a slot only assigns
// entries.
bool Param_Table::copy_slot(int32_t source, int32_t dest) {
    if (!check_ab_slot(source, "copy_slot") || !check_ab_slot(dest, "copy_slot")) return false;
    if (index_->ab_list.empty() || source == dest) {
        // The current values onto themselves still settle every changed flag.
        if (source == k_slot_current && dest == k_slot_current)
            for (int32_t idx : index_->ab_list)
                if (is_valid_index(idx)) params[static_cast<std::size_t>(idx)].assign_value(
                        params[static_cast<std::size_t>(idx)].cur);
        return true;
    }
    if (dest != k_slot_current) {
        // A slot that reads as shared entries passes them on whole.
        const Ab_Store& from = ab_[static_cast<std::size_t>(std::max(store_index(source), 0))];
        if (source != k_slot_current && from.own.empty() && from.shared) {
            Ab_Store& to = ab_[static_cast<std::size_t>(store_index(dest))];
            to.shared = from.shared;
            Slot().swap(to.own);
            return true;
        }
    }
    // Null stands for the current values on either side. Source and destination differ here, so
    // preparing the destination for writing cannot disturb the entries src points to.
    const Slot* src = source == k_slot_current ? nullptr : &ab_slot(source);
    Slot* dst = dest == k_slot_current ? nullptr : ab_slot_for_write(dest);
    for (std::size_t p = 0; p < index_->ab_list.size(); ++p) {
        const int32_t idx = index_->ab_list[p];
        if (!is_valid_index(idx)) continue;
        Param& param = params[static_cast<std::size_t>(idx)];
        const Param_Value& v = src ? (*src)[p] : param.cur;
        if (dst) (*dst)[p].assign(v);
        else param.assign_value(v);
    }
    return true;
}

// Makes the slot active and loads its values into the parameters. The slot being left is not saved
// here; it holds what seeding, copying or push_ab_value put into it.
bool Param_Table::select_ab_slot(int32_t slot) {
    if (!check_ab_slot(slot, "select_ab_slot")) return false;
    // Stored before the values are assigned, so a push_ab_value during the loop reaches the new
    // slot and not the one being left. The release pairs with the acquire in push_ab_value.
    active_ab_.store(slot, std::memory_order_release);
    if (index_->ab_list.empty()) return true;
    const Slot* src = slot == k_slot_current ? nullptr : &ab_slot(slot);
    for (std::size_t p = 0; p < index_->ab_list.size(); ++p) {
        const int32_t idx = index_->ab_list[p];
        if (!is_valid_index(idx)) continue;
        Param& param = params[static_cast<std::size_t>(idx)];
        param.assign_value(src ? (*src)[p] : param.cur);
    }
    return true;
}

} // namespace QEV::PRM
