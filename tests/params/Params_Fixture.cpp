/*
 * Builds the real parameter table from small inputs set in code. The Built_Table constructor puts
 * the scale estimate, product info, file types, colour names and sub-profiles in place and only
 * then runs the declaration hook, because the table takes its choices, keys and start values from
 * them. The estimate is shared by the whole process, so the destructor puts the earlier value
 * back. The same Decl_Core hooks also serve tests that go through the core's full start-up.
 */
#include "params/Params_Fixture.h"

#include "core/Startup_Report.h"
#include "foundation/Format.h"

namespace paramstest {

using namespace QEV::CORE;

// Thirty names are fewer than the 100 colour slots, so a default table has both named slots and
// numbered ones (30 to 99).
Table_Inputs default_inputs() {
    Table_Inputs in;
    for (int i = 0; i < 30; ++i) in.colors.push_back(format_str("c%02d", i));
    in.sub_profiles = {"full", "iso", "octave"};
    return in;
}

void Decl_Core::impl_init_info() {
    info.company_name = "Vantrel";
    info.company_folder = "Vantrel";
    info.product_code = "ORVA";
    info.product_name = "Orva";
    info.product_folder = "ORVA";
    info.title = "ORVA STUDIO";
    // Page order sets the list index: "correct" is choice 4 of the first group and "help" is
    // choice 0 of the second.
    view_page_groups = {
        {"content", {"about", "preset", "file", "profile", "correct", "dynamic", "fx", "audio"}},
        {"bottom", {"help", "info", "ui", "font", "color_edit", "color_global", "lock", "io", "msg", "preset", "file"}}};
    view_page_defaults["content"] = "correct";
    view_page_defaults["bottom"] = "help";
}

void Decl_Core::impl_init_file_types() {
    static const char* k_kinds[][2] = {{"base", "Base"},   {"htp", "Profile"},      {"limiter", "Limiter"},
                                       {"convo", "Convo"}, {"ref", "Ref"},          {"htb", "Blend"},
                                       {"ms_m", "Mid"},    {"ms_s", "Side"},        {"ms", "MS"},
                                       {"lr_p", "LR"},     {"lr_l", "Left"},        {"lr_r", "Right"},
                                       {"cor", "Corr"},    {"param_lock", "Locks"}, {"color_theme", "Colors"}};
    for (const auto& k : k_kinds) {
        // Appends behind the kinds already counted, which leaves "full" at position 0 of the
        // finished list.
        FS_TYPE& f = preset_kinds_[static_cast<std::size_t>(preset_kind_count_++)];
        f.key = k[0];
        f.name = k[1];
    }
    // Slots 0 and 1 become profile[1] and profile[2], and slots 2 to 5 become cnv[1] to cnv[4];
    // for example s = 5 gives 5 - 1 = 4.
    for (int32_t s = 0; s < 6; ++s) {
        FS_TYPE& f = file_slots_[static_cast<std::size_t>(file_slot_count_++)];
        f.key = s < 2 ? format_str("profile[%d]", s + 1) : format_str("cnv[%d]", s - 1);
        f.name = s < 2 ? format_str("Profile %d", s + 1) : format_str("Impulse %d", s - 1);
        f.kind_code = FS_TYPE::k_file_slot;
    }
}

void Decl_Core::impl_init_param() { table_ok = IMPL::init_orva_param_table(*this, sub_profiles, ops); }

Built_Table::Built_Table(const Table_Inputs& in, Deliverable deliverable)
    : core(deliverable), saved_estimate(UI_Scale::estimated.load()) {
    UI_Scale::estimated.store(in.scale_estimate);
    core.impl_init_info();
    core.init_file_types();
    core.color_names = in.colors;
    core.sub_profiles = in.sub_profiles;
    core.impl_init_param();
    EXPECT_TRUE(core.table_ok);
}

Built_Table::~Built_Table() { UI_Scale::estimated.store(saved_estimate); }

Param& Built_Table::p(const std::string& key) {
    const int32_t i = t().find_index(key, false);
    // A missing key fails the test here, but entry 0 is still returned so that the caller holds a
    // valid reference and the test can run on.
    EXPECT_GE(i, 0) << key;
    return t().at(static_cast<uint32_t>(i < 0 ? 0 : i));
}

} // namespace paramstest
