#pragma once
// Reading list selections that index a table. A list parameter accepts any
// index: presets, the state, preferences, A/B and undo slots and a plug-in
// host store it as they find it (-1 for a label no item has, 100000 from a
// hand-edited file). Code that indexes with a selection reads it through
// these functions, which clamp it into the table it indexes. None of them
// writes the parameter; they read two integers. [any-thread]

#include "foundation/Param.h"

#include <cstdint>

namespace QEV::CORE::IMPL {

/// The selected index clamped into [lo, hi]; `fallback` when the parameter
/// is not a list or the interval is empty (lo > hi).
int32_t clamped_list_index(const PRM::Param& p, int32_t lo, int32_t hi, int32_t fallback) noexcept;

/// The selected index clamped into the parameter's choices; -1 when it has
/// none (or is not a list).
int32_t clamped_item_index(const PRM::Param& p) noexcept;

/// `fir_size` -> choice 0..2 (0 when not a list).
int32_t read_fir_size_index(const PRM::Param& p) noexcept;
/// `fir_size` -> the FIR length 4096, 8192 or 16384.
int32_t read_fir_length(const PRM::Param& p) noexcept;
/// `num_band` (a list without choices whose index is the count) -> 1..5
/// bands; 0 when the parameter is not a list.
int32_t read_band_count(const PRM::Param& p) noexcept;
/// `cnv_tf0` / `cnv_tf1` -> transform type 0..5 (0 when not a list).
int32_t read_transform_type(const PRM::Param& p) noexcept;
/// `ht_sub_profile` -> entry 0..count - 1 of the sub-profile list; -1 when
/// the list is empty; 0 when the parameter is not a list.
int32_t read_sub_profile_index(const PRM::Param& p, int32_t count) noexcept;

/// A switch: on at list index 1 or at a continuous value of exactly 1.0;
/// off for anything else (and for other parameter types).
bool read_switch(const PRM::Param& p) noexcept;
/// A number: a continuous parameter's value, a list's selected item value
/// (0 when it has no items or the selection lies outside them), 0 for
/// other parameter types.
float read_number(const PRM::Param& p) noexcept;

} // namespace QEV::CORE::IMPL
