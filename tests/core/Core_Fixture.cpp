/*
 * Builds a small but working product core for tests and brings it up and down inside a temporary
 * folder. Started_Core writes the skin, creates a Test_Core and calls start_core; the impl_init_
 * overrides supply product info, parameters, update procedures and file kinds. They share state:
 * the page groups set with the product info become items of the view_page parameters, and the file
 * kinds become items of the fs_type parameters. The two update procedures only record their calls
 * in hc_calls and ui_calls, which tests can read back.
 */
#include "core/Core_Fixture.h"

#include "core/Core_Startup.h"

#include "foundation/Format.h"

#include <filesystem>

namespace coretest {

void Test_Core::impl_init_info() {
    info.company_name = "Vantrel";
    info.company_folder = "Vantrel";
    info.product_code = "ORVA";
    info.product_name = "Orva";
    info.product_folder = "ORVA";
    info.title = "ORVA STUDIO";
    info.version_major = 1;
    info.version_minor = 0;
    info.version_patch = 0;
    info.version_build = 632;
    info.release_tag = "R";
    info.build_date = "12JAN26";
    // Position in this list matters: impl_init_param fills view_page parameter g from entry g, so
    // "content" is 0 and "bottom" is 1. The default pages named below are also the first in their
    // groups, which agrees with the select_item(0) made there.
    view_page_groups = {{"content", {"main", "preset", "file", "settings"}}, {"bottom", {"meters", "info", "msg"}}};
    view_page_defaults["content"] = "main";
    view_page_defaults["bottom"] = "meters";
    dsp_tap_names = {"IN0", "IN1"};
    extra_meter_names = {"CPU"};
}

namespace {

// Item values are the label positions, so {"OFF", "ON"} with def 1 gives values 0 and 1, max 1 and
// "ON" selected. Pass at least one label: size() is unsigned, and subtracting 1 from zero would
// wrap to a huge maximum.
void list(Param& p, std::initializer_list<const char*> labels, int32_t def = 0) {
    p.type = Param::k_list;
    int32_t i = 0;
    for (const char* l : labels) p.add_item(static_cast<float>(i++), l);
    p.min = 0;
    p.max = static_cast<float>(labels.size() - 1);
    p.def_val = static_cast<float>(def);
    p.select_item(def);
}

// Adds no items, so the range has to come from the caller, and the value is set with set_index
// instead of select_item. A min of -1 lets the parameter hold an index below the first entry.
void bare_list(Param& p, float min, float max, int32_t def) {
    p.type = Param::k_list;
    p.min = min;
    p.max = max;
    p.def_val = static_cast<float>(def);
    p.set_index(def);
}

void text(Param& p, const char* def = "") {
    p.type = Param::k_string;
    p.def_text = def;
    p.set_str_val(def);
}

} // namespace

void Test_Core::impl_init_param() {
    auto& t = params();
    // k_group_count is the last enumerator, so a new k_grp_ value placed before it enlarges this
    // vector too. The sizes declared below must cover the loops further down: ui_sh_fs is 2 by 6,
    // or 12 parameters, and ui_sh_clr is 2 by 3, or 6. EXPECT_TRUE records a failed declaration
    // but lets the set-up go on.
    t.groups.resize(k_group_count);
    EXPECT_TRUE(t.declare_group(k_grp_module, 0, "module", 3));
    EXPECT_TRUE(t.declare_group(k_grp_sh, 0, "sh", 1));
    EXPECT_TRUE(t.declare_group(k_grp_ui_sh, 1, "ui_sh", k_ui_sh_count));
    EXPECT_TRUE(t.declare_group(k_grp_ui_sh_page, 1, "ui_sh_page", 8));
    EXPECT_TRUE(t.declare_group(k_grp_ui_sh_fs, 1, "ui_sh_fs", 2, 6));
    EXPECT_TRUE(t.declare_group(k_grp_ui_sh_clr, 1, "ui_sh_clr", 2, 3));
    t.build_params();
    // The "module" group is not listed here; Test_Core::module() reaches it through k_grp_module
    // directly.
    group_numbers = {k_grp_sh, k_grp_ui_sh, k_grp_ui_sh_page, k_grp_ui_sh_fs, k_grp_ui_sh_clr};

    static const char* k_module_keys[3] = {"hc_on", "in_gain", "out_gain"};
    for (int32_t i = 0; i < 3; ++i) {
        Param& p = t.get_param(k_grp_module, i);
        p.set_names(k_module_keys[i], "", k_module_keys[i], "", "");
        p.update_mark = 1;
        p.min = 0.0f;
        p.max = 1.0f;
        p.def_val = 0.5f;
        p.add_tag("shared", "preset", "full,base");
        p.add_tag("shared", "state", "");
        p.add_tag("shared", "ab", "");
        p.add_tag("shared", "undo", "");
        // Comes after def_val and the range are set, so the starting value is this product's 0.5.
        p.reset_to_default();
    }
    {
        Param& p = t.get_param(k_grp_sh, 0);
        p.set_names("host_tempo", "", "host_tempo", "", "");
        p.min = 20.0f;
        p.max = 300.0f;
        p.set_value(120.0f);
    }
    // Gives the whole group a numbered name and an empty text first, so entries that are not set
    // up below still have a key and a type. The later blocks overwrite this for the entries they
    // name.
    for (int32_t i = 0; i < k_ui_sh_count; ++i) {
        Param& p = t.get_param(k_grp_ui_sh, i);
        p.set_names(format_str("ui_sh_%d", i), "", format_str("ui_sh_%d", i), "", "");
        text(p);
    }
    // Replaces only the names. The type stays k_string from the loop above until the caller sets
    // another one.
    auto named = [&](int32_t i, const char* key) -> Param& {
        Param& p = t.get_param(k_grp_ui_sh, i);
        p.set_names(key, "", key, "", "");
        return p;
    };
    {
        Param& p = named(pref_ui_wnd_scale, "pref_ui_wnd_scale");
        p.type = Param::k_float;
        p.min = 0.1f;
        p.max = 5.0f;
        p.set_value(1.0f);
        p.add_tag("shared", "pref", "");
    }
    {
        Param& p = named(pref_ui_wnd_scale_list, "pref_ui_wnd_scale_list");
        p.type = Param::k_list;
        // The items carry the scale factors, while min and max count positions: six items give 0
        // to 5. Position 2 holds 1.0, matching the value given to pref_ui_wnd_scale.
        for (float v : {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f}) p.add_item(v, format_str("%g", static_cast<double>(v)));
        p.min = 0;
        p.max = 5;
        p.select_item(2);
    }
    text(named(locked_param_list, "locked_param_list"));
    t.get_param(k_grp_ui_sh, locked_param_list).add_tag("shared", "pref", "");
    bare_list(named(locked_param_list_ui, "locked_param_list_ui"), -1, 100, -1);
    text(named(locked_param_list_info, "locked_param_list_info"));
    list(named(locked_param_list_on, "locked_param_list_on"), {"OFF", "ON"}, 1);
    text(named(preset_author_name, "preset_author_name"), "me");
    t.get_param(k_grp_ui_sh, preset_author_name).add_tag("shared", "pref_preset", "");
    text(named(preset_last_loc, "preset_last_loc"));
    text(named(file_save_info, "file_save_info"));
    t.get_param(k_grp_ui_sh, preset_last_loc).add_tag("shared", "state", "");
    {
        Param& p = named(state_ab, "state_ab");
        list(p, {"A", "B", "C", "D"}, 0);
        p.set_ring_size(2);
        p.add_tag("shared", "state", "");
    }
    text(named(audio_io_info_text, "audio_io_info_text"));
    for (auto [i, key] : {std::pair{ui_audio_driver_type, "ui_audio_driver_type"},
                          std::pair{ui_input_audio_device, "ui_input_audio_device"},
                          std::pair{ui_output_audio_device, "ui_output_audio_device"}}) {
        Param& p = named(i, key);
        bare_list(p, 0, 100, 0);
        p.add_tag("app", "pref", "");
    }
    list(named(ui_audio_sample_rate, "ui_audio_sample_rate"),
         {"44100", "48000", "88200", "96000", "176400", "192000", "352800", "384000", "705600", "768000"}, 0);
    t.get_param(k_grp_ui_sh, ui_audio_sample_rate).add_tag("app", "pref", "");
    list(named(ui_audio_driver_buffer_size, "ui_audio_driver_buffer_size"),
         {"AUTO", "64", "128", "256", "512", "1024", "2048", "4096"}, 0);
    list(named(ui_audio_stream_on, "ui_audio_stream_on"), {"OFF", "ON"}, 0);
    text(named(audio_stream_status_text, "audio_stream_status_text"));
    list(named(audio_driver_wasapi_mode, "audio_driver_wasapi_mode"), {"SHARED", "SHARED(AC)", "EXCLUSIVE"}, 0);
    text(named(product_version_info, "product_version_info"));
    list(named(preset_browser_cmd, "preset_browser_cmd"),
         {"OFF", "SAVE_FILE", "REPLACE_FILE", "REMOVE_FILE", "RENAME_FILE", "CREATE_PRESET_BANK",
          "CREATE_PRESET_FOLDER", "REMOVE_PRESET_BANK", "REMOVE_PRESET_FOLDER", "RENAME_PRESET_BANK",
          "RENAME_PRESET_FOLDER"},
         0);
    text(named(preset_browser_cmd_text_entry, "preset_browser_cmd_text_entry"));
    static const char* k_actions[6] = {"preset_browser_bank_action_list",   "preset_browser_folder_action_list",
                                       "preset_browser_file_action_list",   "file_browser_bank_action_list",
                                       "file_browser_folder_action_list",   "file_browser_file_action_list"};
    // Relies on the six action list enumerators being consecutive and in the order of k_actions: a
    // = 3, for example, must land on the bank action list of the file browser.
    for (int32_t a = 0; a < 6; ++a) {
        Param& p = named(preset_browser_bank_action_list + a, k_actions[a]);
        list(p, {"create", "copy", "add_local_ref", "add_remote_ref", "sync_remote_ref", "remove", "rename",
                 "import_pack", "export_pack", "clipboard_copy", "clipboard_paste"},
             0);
        // Has to follow list(), which sets min to 0 and selects item 0. Lowering min makes -1 a
        // value within range; def_val stays 0.
        p.min = -1;
        p.select_item(-1);
    }
    // The eight parameters share the key "view_page" and differ by their suffixes, "(0)" to "(7)".
    // With two page groups, only g = 0 and g = 1 receive items, four and three of them; the rest
    // stay empty lists.
    for (int32_t g = 0; g < 8; ++g) {
        Param& p = t.get_param(k_grp_ui_sh_page, g);
        p.set_names("view_page", "", "view_page", format_str("(%d)", g), format_str("[%d]", g));
        p.type = Param::k_list;
        p.set_ring_size(2);
        if (static_cast<std::size_t>(g) < view_page_groups.size()) {
            int32_t i = 0;
            for (const auto& page : view_page_groups[static_cast<std::size_t>(g)].pages)
                p.add_item(static_cast<float>(i++), as_view(page));
            p.select_item(0);
        }
    }
    static const char* k_fs_keys[6] = {"fs_type", "fs_bank", "fs_folder", "fs_file", "panel_keep_open", "fs_info"};
    // b = 0 is the preset browser and b = 1 the one labelled "cm". k_fs_keys must keep the order
    // of the fs_ enumerators, since names are given by position c and the set-up below goes by
    // enumerator.
    for (int32_t b = 0; b < 2; ++b) {
        for (int32_t c = 0; c < 6; ++c) {
            Param& p = t.get_param(k_grp_ui_sh_fs, b, c);
            p.set_names(k_fs_keys[c], "", k_fs_keys[c], b == 0 ? "(preset)" : "(cm)", b == 0 ? "[preset]" : "[cm]");
        }
        Param& type = t.get_param(k_grp_ui_sh_fs, b, fs_type);
        type.type = Param::k_list;
        // Takes the file kinds as they are at this moment; a kind registered afterwards gets no
        // item here.
        for (int32_t k = 0; k < fs_type_count(b); ++k) {
            const FS_TYPE& ft = get_fs_type(b, k);
            type.add_item(static_cast<float>(k), as_view(ft.key), as_view(ft.name));
        }
        type.select_item(0);
        // Bank and folder start at index 0, but the file starts at -1.
        bare_list(t.get_param(k_grp_ui_sh_fs, b, fs_bank), -1, 30, 0);
        bare_list(t.get_param(k_grp_ui_sh_fs, b, fs_folder), -1, 30, 0);
        bare_list(t.get_param(k_grp_ui_sh_fs, b, fs_file), -1, 30, -1);
        list(t.get_param(k_grp_ui_sh_fs, b, panel_keep_open), {"NO", "YES"}, 0);
        t.get_param(k_grp_ui_sh_fs, b, panel_keep_open).add_tag("shared", "pref", "");
        text(t.get_param(k_grp_ui_sh_fs, b, fs_info));
    }
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            Param& p = t.get_param(k_grp_ui_sh_clr, i, j);
            p.set_names("clr", "", "clr", format_str("(%d.%d)", i, j), "");
            text(p);
        }
    t.undo_slot_count = 32;
    // Runs once the names, ranges and values above are in place.
    t.sync_param();

    // One function covers the three "module" parameters; mark_param_updates flags this procedure
    // for indices 0 to 2. The lambdas here capture this, so they must not be called after the
    // Test_Core is gone.
    UPD_PROC& hc = upd_proc(k_proc_hc);
    hc.name = "HC";
    hc.kind = 0;
    hc.resize(1);
    hc.fn(0).init("module", 3, 1);
    hc.fn(0).f1 = [this](int i) { hc_calls.push_back(i); };
    UPD_PROC& ui = upd_proc(k_proc_ui);
    ui.name = "UI";
    ui.kind = UPD_PROC::k_kind_ui;
    ui.resize(1);
    ui.fn(0).init("ui", 1, 1);
    ui.fn(0).f0 = [this] { ++ui_calls; };
    hc.set_all(-1, 1);
    ui.set_all(-1, 0);
}

// Fills preset kind 1 and sets the count to 2, leaving entry 0 untouched. File slots follow
// file_slots, which must fit file_slots_ and be set before the core starts; with 0 the loop does
// nothing.
void Test_Core::impl_init_file_types() {
    FS_TYPE& base = preset_kinds_[1];
    base.name = "Base";
    base.key = "base";
    base.ext = "yaml";
    base.dialog_label = "Base Preset File";
    base.root = folder(preset_dir);
    base.root.append("/sub/base");
    base.default_name = "untitled";
    base.source_state = FS_TYPE::k_initial;
    preset_kind_count_ = 2;
    for (int32_t s = 0; s < file_slots; ++s) {
        FS_TYPE& slot = file_slots_[static_cast<std::size_t>(s)];
        // Names and keys count from 1 while the index counts from 0, so slot 0 becomes "Profile 1"
        // with key "profile[1]".
        slot.name = format_str("Profile %d", s + 1);
        slot.key = format_str("profile[%d]", s + 1);
        slot.ext = "csv";
        slot.description = format_str("Hearing Test Profile %d", s + 1);
        slot.root = folder(product_dir);
        slot.root.append("/profiles");
        slot.kind_code = FS_TYPE::k_file_slot;
    }
    file_slot_count_ = file_slots;
}

// The paths must match both Xdg_Env, which points XDG_DATA_HOME at "data" under dir, and the
// company and product folders set in impl_init_info.
void write_skin(const testsupport::Temp_Dir& dir) {
    dir.write("data/Vantrel/product/ORVA/skin/default/colors.yaml", "base:\n  bg: [\"#000\", \"#111\"]\n");
    dir.write("data/Vantrel/product/ORVA/skin/default/ui.yaml", "ui:\n  aspect: 1.6\n  min(width): 480\n");
}

// dir and env are members, so the XDG variables already point at the temporary folder when this
// body runs. The skin and file_slots must be in place before start_core. GoogleTest allows one
// stdout capture at a time, so a test must not hold its own while constructing this.
Started_Core::Started_Core(bool with_skin, int32_t file_slots) {
    if (with_skin) write_skin(dir);
    core = std::make_unique<Test_Core>();
    core->file_slots = file_slots;
    testing::internal::CaptureStdout();
    Start_Hooks hooks;
    hooks.start_sample_rate = 48000.0; // the standalone's
    // A start that ends early (no skin) is the test's to check.
    (void)start_core(*core, hooks);
    // Tests drive the update procedures themselves.
    core->timers().stop_timer(Core::k_timer_update);
    testing::internal::GetCapturedStdout();
}

// Resets core by hand so that Test_Core's close() runs while stdout is captured and its output is
// dropped. env and dir are destroyed after this body, so the folders and variables still exist
// during the close.
Started_Core::~Started_Core() {
    testing::internal::CaptureStdout();
    core.reset();
    testing::internal::GetCapturedStdout();
}

} // namespace coretest
