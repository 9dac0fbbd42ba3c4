#pragma once
// The core framework's own parameters: the bypass switch (group "sh",
// host-exported), the shared UI, preference, lock, author, host, A/B and
// audio device entries (group "ui_sh", 54 entries addressed by index), the
// view pages ("ui_sh_page"), the two browsers ("ui_sh_fs") and the colour
// scheme ("ui_sh_clr"). The core and the UI read them by group number and
// index, so the indices are interface.
//
// Choices and key suffixes come from what the core holds when the table is
// declared (taken as they are then; later changes are not followed):
//   - `Core::view_page_groups` and `Core::view_page_defaults` (page names and
//     start pages of each view-page group);
//   - the preset kinds and file slots (`Core::get_fs_type`, `fs_type_count`);
//   - `Core::color_names` (suffixes of the colour-scheme slots);
//   - `UI_Scale::estimated` (the window scale the table starts with);
//   - `Core::instance_id`.
// Start-up only, on the thread that builds the core; no lock.

#include "core/Core.h"

#include <cstdint>

namespace QEV::CORE {

/// Records `index` as the core's "sh" group and declares it: kind 0, [1].
/// False (a log line) when the table's group list has no such entry.
[[nodiscard]] bool declare_sh_group(Core& core, int32_t index);

/// Records index .. index + 3 as the core's "ui_sh", "ui_sh_page",
/// "ui_sh_fs" and "ui_sh_clr" groups and declares them, all kind 1: [54],
/// [8], [2][6], [100][3]. False (a log line) when one is refused.
[[nodiscard]] bool declare_ui_sh_groups(Core& core, int32_t index);

/// The core/shared declaration table: every parameter of the five groups
/// above (their numbers as recorded), on a built table before `sync_param`.
/// Entries 12..16, 28..30 and 32 of "ui_sh" are left undeclared (empty key,
/// no tags). Does nothing but log when the groups were not declared.
void init_shared_param(Core& core);

} // namespace QEV::CORE
