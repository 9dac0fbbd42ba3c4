#pragma once
// The table of every parameter, declared group by group (up to four
// dimensions each), addressed by flat index, by group indices or by key and
// alias; plus the value slots whole-state features work on: the undo slots,
// four A/B comparison slots with the active-slot index, and one clipboard.
//
// Slot numbers: -1 the parameters' current values, -2 the clipboard, 0..3
// the A/B slots; undo slots 0..undo_slot_count-1. Numbers from files, hosts
// or users are checked: an out-of-range number is refused with a log line.
//
// Slot storage is made when a slot is first written, so an instance that is
// only looked at (a host's scan) or never uses undo or A/B holds none: an
// undo slot gets its entries at its first store; an A/B slot or the
// clipboard that was never written reads as what it was given last (the
// start values `seed_ab_slots` gave it, new values before that), and the
// entries of such a slot are shared, read-only, with every table of the
// process that holds the same values (`share_ab_slots`).
//
// Lifecycle: constructed empty with the core; the declarations size
// `groups`, call `declare_group` for each, `build_params`, fill in every
// parameter, set `undo_slot_count` and call `sync_param` once. From then on
// the parameter list, the maps and the slot shapes stay fixed and may be
// read from any thread; values move between parameters and slots through
// the operations below, which take no lock (the core serialises its undo and
// A/B handling).
//
// Groups of kind 0 are exported to a plug-in host and come first, so their
// kind index equals their flat index; kind 1 groups hold state, UI and
// preference parameters.

#include "foundation/Param.h"
#include "foundation/Str.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace QEV::PRM {

struct Param_Group {
    int32_t index = 0;
    int32_t kind = 0;            ///< 0 host-exported, 1 state/UI
    uint64_t d0 = 1, d1 = 0, d2 = 0, d3 = 0; ///< 0 = dimension not used
    uint64_t dim_count = 1;
    uint64_t param_count = 1;
    int32_t kind_base = 0;       ///< kind index of the group's first parameter
    int32_t flat_base = 0;       ///< flat index of the group's first parameter
    sz::string name;
};

/// What `Param_Table::sync_param` derives from the declarations alone: the
/// key and alias maps and the lists of undo and A/B parameters. Immutable
/// once made, so every table declared alike shares one (its keys are views
/// of the parameters' shared texts, which live for the process).
struct Param_Index {
    /// Keys are views of the parameters' shared texts.
    using Index_Map = boost::unordered_flat_map<std::string_view, int32_t, Str_Hash, Str_Equal>;

    Index_Map key_map;
    Index_Map alias_map;
    std::vector<int32_t> ab_list;
    std::vector<int32_t> undo_list;
    std::vector<int32_t> ab_position; ///< flat index -> entry in an A/B slot, -1 none
};

class Param_Table {
public:
    using Index_Map = Param_Index::Index_Map;
    using Slot = std::vector<Param_Value>;

    static constexpr int32_t k_ab_slot_count = 4;
    static constexpr int32_t k_slot_current = -1;
    static constexpr int32_t k_slot_clipboard = -2;

    std::vector<Param_Group> groups;   ///< sized by the declarations
    std::vector<Param> params;         ///< by flat index
    int32_t undo_slot_count = 32;      ///< set by the declarations before sync_param
    int32_t first_kind1_group = -1;    ///< set by build_params
    /// What this table's declarations were copied from (`copy_declarations`),
    /// kept alive while the table lives so further tables can copy it too.
    std::shared_ptr<const void> declared_from;

    Param_Table();
    Param_Table(const Param_Table&) = delete;
    Param_Table& operator=(const Param_Table&) = delete;

    /// Fills the group record at `group`. False (a log line, nothing changed)
    /// when the record does not exist or the sizes ask for more than about a
    /// million parameters.
    [[nodiscard]] bool declare_group(int32_t group, int32_t kind, std::string_view name, uint64_t d0, uint64_t d1 = 0,
                       uint64_t d2 = 0, uint64_t d3 = 0);
    /// Destroys every parameter and creates every group's parameters with
    /// their owner, group, local, kind and flat indices.
    void build_params();
    /// Replaces groups and parameters with copies of `groups` and `params`
    /// (another table's declared ones: their shared parts are shared, their
    /// values copied) owned by this table; `sync_param` follows. `index`,
    /// when given, is that table's `index()`: `sync_param` takes it instead
    /// of deriving the same again.
    void copy_declarations(const std::vector<Param_Group>& groups, const std::vector<Param>& params,
                           int32_t first_kind1, std::shared_ptr<const Param_Index> index = {});
    /// The maps and lists the last `sync_param` derived (or took); never null.
    const std::shared_ptr<const Param_Index>& index() const noexcept { return index_; }

    /// Index of element (i, j, k, l) of a group: selector 0 local, 1 kind,
    /// 2 flat index. Unused dimensions are ignored; -1 (with a log line) for
    /// an unknown group or selector or an index outside its dimension.
    int32_t calc_index(int32_t selector, int32_t group, int32_t i, int32_t j = -1, int32_t k = -1,
                       int32_t l = -1) const;
    /// The parameter at a flat index. An index outside the table gives the
    /// table's inert parameter (type none: every setter does nothing) and a
    /// log line, never memory outside the list.
    Param& at(uint32_t flat_index);
    const Param& at(uint32_t flat_index) const;
    Param& get_param(int32_t group, int32_t i, int32_t j = -1, int32_t k = -1, int32_t l = -1);
    bool is_valid_index(int64_t flat_index) const noexcept {
        return flat_index >= 0 && flat_index < static_cast<int64_t>(params.size());
    }
    int32_t size() const noexcept { return static_cast<int32_t>(params.size()); }
    const Param_Group* get_group(int32_t group) const noexcept;

    /// Flat index by key; when absent and `alias_allowed`, by alias; else -1.
    int32_t find_index(std::string_view key, bool alias_allowed) const;
    /// Appends the flat index of every parameter with that base key.
    void find_by_base_key(std::string_view base_key, std::vector<int32_t>& out) const;
    /// As find_by_base_key, keeping parameters whose group indices fit the
    /// pattern (-1 = any, position k against index k); an empty pattern fits
    /// none.
    void find_by_base_key_indices(std::string_view base_key, std::vector<int32_t>& out,
                                  const std::vector<int32_t>& pattern) const;
    /// The first parameter of a group of `kind` whose kind index (selector 1)
    /// or flat index (selector 2) is `index`: writes its group index and its
    /// four group indices and returns true; false and nothing written when
    /// none matches.
    [[nodiscard]] bool find_group_indices(int32_t kind, int32_t selector, int32_t index, int32_t& group,
                            std::array<int64_t, 4>& indices) const;
    int32_t count_params_of_kind(int32_t kind) const;
    int32_t count_tagged(std::string_view scope, std::string_view category, std::string_view group) const;

    /// Builds the key and alias maps (a later key wins; empty keys are not
    /// entered) and the lists of undo and A/B parameters, or takes those of
    /// the table the declarations were copied from; every slot is emptied
    /// (undo slots hold nothing, A/B slots and the clipboard read as new
    /// values).
    void sync_param();

    // ---- undo slots ----------------------------------------------------------
    /// Number of undo slots (`undo_slot_count` at the last `sync_param`).
    int32_t undo_slot_total() const noexcept { return static_cast<int32_t>(undo_.size()); }
    /// Flat indices of the undo-tagged parameters: the entries of an undo slot.
    const std::vector<int32_t>& undo_params() const noexcept { return index_->undo_list; }
    /// The entries of undo slot `slot`: empty until the slot was first stored
    /// and for a slot outside the ring.
    const Slot& undo_slot(int32_t slot) const noexcept;
    /// Current values of the undo-tagged parameters into the slot (its
    /// entries are made at the first store), or the slot's values back into
    /// them (a slot never stored changes nothing). False (a log line) outside
    /// the slots.
    [[nodiscard]] bool store_undo_slot(int32_t slot);
    [[nodiscard]] bool restore_undo_slot(int32_t slot);
    /// True when undo slot `slot` was stored and restoring it would change no
    /// parameter: it holds the current values.
    bool undo_slot_holds_current(int32_t slot) const;

    // ---- A/B slots and clipboard ----------------------------------------------
    /// Flat indices of the A/B-tagged parameters: the entries of an A/B slot
    /// and of the clipboard.
    const std::vector<int32_t>& ab_params() const noexcept { return index_->ab_list; }
    /// The entries of A/B slot `slot` (0..3) or of the clipboard (-2), to
    /// read. A reference stays valid until the next `sync_param`,
    /// `seed_ab_slots` or `share_ab_slots`; an empty list for other numbers.
    const Slot& ab_slot(int32_t slot) const noexcept;
    /// The same entries to write: the slot gets entries of its own first (a
    /// copy of what it read as). Null for other numbers.
    Slot* ab_slot_for_write(int32_t slot);
    /// Every A/B slot takes the current values (the start-up copy); they are
    /// shared with the tables of the process that hold the same.
    void seed_ab_slots();
    /// The A/B slots other than the active one and the clipboard give up
    /// entries of their own for shared read-only ones with the same values
    /// (after a bulk write such as a state load). Any slot written later
    /// gets its own entries again.
    void share_ab_slots();

    /// Copies the A/B-tagged values from slot `source` to slot `dest`.
    /// False (nothing copied, a log line) for a slot number outside -2..3.
    [[nodiscard]] bool copy_slot(int32_t source, int32_t dest);
    /// Makes the slot active, then applies its values to the parameters.
    /// False (nothing changed, a log line) outside -2..3.
    [[nodiscard]] bool select_ab_slot(int32_t slot);
    int32_t get_active_ab_slot() const noexcept { return active_ab_.load(std::memory_order_acquire); }

    /// The parameter's entry in the active A/B slot takes the value; nothing
    /// when no A/B slot is active or the parameter has no entry. The slot's
    /// first write after a seed or share makes its own entries (allocates);
    /// a parameter without an entry touches no memory but the table's index
    /// list. [main-thread, timer-thread]
    void push_ab_value(int32_t flat_index, const Param_Value& value);

private:
    bool check_ab_slot(int32_t slot, const char* what) const;
    /// Slot store index: 0..3 the A/B slots, 4 the clipboard; -1 otherwise.
    static int32_t store_index(int32_t slot) noexcept;

    /// One A/B slot or the clipboard: entries of its own when `own` is not
    /// empty, else the shared read-only `shared` (never null after
    /// `sync_param` while the table has A/B parameters).
    struct Ab_Store {
        Slot own;
        std::shared_ptr<const Slot> shared;
    };
    static constexpr int32_t k_ab_store_count = k_ab_slot_count + 1;

    /// The maps and lists of the parameters as they are declared now
    /// (`log`: a line per parameter on the std channel).
    std::shared_ptr<const Param_Index> derive_index(bool log) const;
    /// An index with no entries for a table of `count` parameters.
    static std::shared_ptr<const Param_Index> empty_index(std::size_t count);

    std::atomic<int32_t> active_ab_{0};
    std::shared_ptr<const Param_Index> index_;
    /// Set by `copy_declarations` with an index: `sync_param` takes it.
    bool index_from_declarations_ = false;
    std::array<Ab_Store, k_ab_store_count> ab_;
    std::vector<Slot> undo_;
    Param null_param_;
    static const Slot k_no_slot;
};

/// Same as `table.sync_param()`.
inline void sync_param(Param_Table& table) { table.sync_param(); }

} // namespace QEV::PRM
