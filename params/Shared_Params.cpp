// The core/shared declaration table. "ui_sh" is a sparse table by entry
// index; the view pages, browsers and colour slots are template rows whose
// choices and suffixes come from the core's run-time lists.

#include "params/Shared_Params.h"

#include "core/Startup_Report.h"
#include "foundation/Debug_Log.h"
#include "foundation/Format.h"
#include "params/Param_Decl.h"

#include <boost/unordered/unordered_flat_set.hpp>

#include <iterator>
#include <string>
#include <vector>

namespace QEV::CORE {

namespace {

using PRM::Decl_Site;
using PRM::Disp;
using PRM::Init;
using PRM::Item_Decl;
using PRM::Param;
using PRM::Param_Decl;
using PRM::Tag_Decl;

constexpr int32_t k_float = Param::k_float;
constexpr int32_t k_list = Param::k_list;
constexpr int32_t k_text = Param::k_string;

// Fixed number of page entries. The loop below declares eight whatever the core supplies: missing
// page groups become numbered entries, and groups past the eighth get no parameter.
constexpr int32_t k_page_groups = 8;
constexpr int32_t k_browsers = 2;
constexpr int32_t k_browser_columns = 6;
// With three components to a slot, the colour group holds 100 * 3 = 300 parameters, whether or not
// the slots have a name.
constexpr int32_t k_color_slots = 100;
constexpr int32_t k_color_components = 3;
/// Longer colour names are not used as key suffixes (the slot is numbered).
constexpr std::size_t k_max_color_name = 200;

constexpr Tag_Decl k_tag_pref[] = {{"shared", "pref", ""}};
constexpr Tag_Decl k_tag_pref_color[] = {{"shared", "pref_color", ""}};
constexpr Tag_Decl k_tag_pref_preset[] = {{"shared", "pref_preset", ""}};
constexpr Tag_Decl k_tag_state[] = {{"shared", "state", ""}};
// Differs from the tag above in scope, "app" instead of "shared"; the audio driver, device, rate,
// buffer and mode rows carry it.
constexpr Tag_Decl k_tag_app_pref[] = {{"app", "pref", ""}};
// Two tags on one parameter: the locked list belongs to the "param_lock" group of the presets and
// to the stored state as well.
constexpr Tag_Decl k_tags_lock[] = {{"shared", "preset", "param_lock"}, {"shared", "state", ""}};
// Puts the colour slots in the "color_theme" preset group and among the colour preferences at the
// same time.
constexpr Tag_Decl k_tags_color[] = {{"shared", "preset", "color_theme"}, {"shared", "pref_color", ""}};

constexpr Item_Decl k_off_on[] = {{0, "OFF"}, {1, "ON"}};
constexpr Item_Decl k_no_yes[] = {{0, "NO"}, {1, "YES"}};
constexpr Item_Decl k_ab_items[] = {{0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}};
// The value is the position in the list and not the rate: 96000 is item 3 with value 3, so the
// rate itself has to be read from the label.
constexpr Item_Decl k_rate_items[] = {{0, "44100"},  {1, "48000"},  {2, "88200"},  {3, "96000"},  {4, "176400"},
                                      {5, "192000"}, {6, "352800"}, {7, "384000"}, {8, "705600"}, {9, "768000"}};
// Item 0 leaves the size open; from item 1 on the label is 64 doubled once per step, so item 4
// reads 64 * 8 = 512. As with the rates, the value is the position.
constexpr Item_Decl k_buffer_items[] = {{0, "AUTO"}, {1, "64"},   {2, "128"},  {3, "256"},
                                        {4, "512"},  {5, "1024"}, {6, "2048"}, {7, "4096"}};
constexpr Item_Decl k_wasapi_items[] = {{0, "SHARED"}, {1, "SHARED(AC)"}, {2, "EXCLUSIVE"}};
constexpr Item_Decl k_cmd_items[] = {{0, "OFF"},
                                     {1, "SAVE_FILE"},
                                     {2, "REPLACE_FILE"},
                                     {3, "REMOVE_FILE"},
                                     {4, "RENAME_FILE"},
                                     {5, "CREATE_PRESET_BANK"},
                                     {6, "CREATE_PRESET_FOLDER"},
                                     {7, "REMOVE_PRESET_BANK"},
                                     {8, "REMOVE_PRESET_FOLDER"},
                                     {9, "RENAME_PRESET_BANK"},
                                     {10, "RENAME_PRESET_FOLDER"}};
// Shared by the six bank, folder and file action lists of the two browsers. They start at -1 and
// also have -1 as their default, so no action is chosen until something selects one, and a reset
// goes back to that.
constexpr Item_Decl k_action_items[] = {{0, "create"},          {1, "copy"},           {2, "add_local_ref"},
                                        {3, "add_remote_ref"},  {4, "sync_remote_ref"}, {5, "remove"},
                                        {6, "rename"},          {7, "import_pack"},    {8, "export_pack"},
                                        {9, "clipboard_copy"},  {10, "clipboard_paste"}};

// The range is not given and comes from the record's own defaults, 0 to 1, which fits the two
// choices.
constexpr Param_Decl k_bypass = {.key = "bypass", .code = "BYPASS", .name = "Bypass", .type = k_list,
                                 .items = k_off_on, .init = Init::select, .init_value = 0};

// Pairs a record with its entry number in the group. The number is explicit because the tables
// have gaps and are not in strict order (35 stands before 33), so a row can be moved without
// changing which parameter it fills.
struct UI_SH_Row {
    int32_t index;
    Param_Decl decl;
};

// Entries 0..43 that are declared (12..16, 29, 30 and 32 are not). The
// window scale starts at the start-up estimate (filled in at run time) and
// resets to 1.0; its list gets its 23 items at run time as well.
constexpr UI_SH_Row k_ui_sh[] = {
    {0, {.key = "pref_ui_wnd_scale", .min = 0.1f, .max = 5.0f, .def = 1.0f, .disp = Disp::percent,
         .init = Init::value, .tags = k_tag_pref}},
    {1, {.key = "pref_ui_wnd_scale_list", .type = k_list, .min = -1, .max = 23, .init = Init::select,
         .init_value = -1}},
    {2, {.key = "ui_pref_lang", .type = k_list, .min = -1, .max = 20, .init = Init::select, .tags = k_tag_pref}},
    {3, {.key = "ui_pref_fontset", .type = k_list, .min = -1, .max = 20, .init = Init::select}},
    {4, {.key = "ui_pref_fontset_string", .type = k_text, .init = Init::text, .tags = k_tag_pref}},
    {5, {.key = "ui_pref_theme", .type = k_list, .min = -1, .max = 20, .init = Init::select}},
    {6, {.key = "pref_ui_color_global_lightness_adjust", .min = -0.5f, .max = 0.5f, .disp = Disp::percent,
         .init = Init::value, .init_value = 0, .tags = k_tag_pref_color}},
    {7, {.key = "pref_ui_color_global_saturation_adjust", .min = -0.8f, .max = 0.8f, .disp = Disp::percent,
         .init = Init::value, .init_value = 0, .tags = k_tag_pref_color}},
    {8, {.key = "pref_ui_color_global_hue_shift", .min = -1.0f, .max = 1.0f, .disp = Disp::percent,
         .init = Init::value, .init_value = 0, .tags = k_tag_pref_color}},
    {9, {.key = "pref_ui_color_global_fx_transition_time_adjust", .min = -0.8f, .max = 2.0f,
         .disp = Disp::percent, .init = Init::value, .init_value = 0, .tags = k_tag_pref}},
    {10, {.key = "pref_ui_font_size_adjust", .min = -0.2f, .max = 0.2f, .disp = Disp::percent, .init = Init::value,
          .init_value = 0, .tags = k_tag_pref}},
    {11, {.key = "pref_ui_font_spacing", .min = 0, .max = 5.0f, .def = 1.0f, .disp = Disp::rule, .rule = "%3.1f",
          .init = Init::value, .init_value = 1.0f, .tags = k_tag_pref}},
    {17, {.key = "color_edit_group_list", .code = "CLRGLST", .name = "ColorEditGroupList", .type = k_list,
          .max = 15, .init = Init::select, .tags = k_tag_state}},
    // Its own code; the group list's code would do as well (nothing reads it).
    {18, {.key = "color_edit_sub_list", .code = "CLRSLST", .name = "ColorEditSubList", .type = k_list, .max = 15,
          .init = Init::select, .tags = k_tag_state}},
    {19, {.key = "locked_param_list", .type = k_text, .init = Init::text, .tags = k_tags_lock}},
    {20, {.key = "locked_param_list_ui", .type = k_list, .min = -1, .max = 10, .init = Init::select}},
    {21, {.key = "locked_param_list_info", .type = k_text, .init = Init::text}},
    {22, {.key = "locked_param_list_on", .type = k_list, .def = 1, .items = k_off_on, .init = Init::select,
          .init_value = 1, .tags = k_tag_state}},
    {23, {.key = "preset_author_name", .type = k_text, .max = 0, .tags = k_tag_pref_preset}},
    {24, {.key = "preset_author_company", .type = k_text, .max = 0, .tags = k_tag_pref_preset}},
    {25, {.key = "preset_author_email", .type = k_text, .max = 0, .tags = k_tag_pref_preset}},
    {26, {.key = "preset_author_web", .type = k_text, .max = 0, .tags = k_tag_pref_preset}},
    {27, {.key = "preset_author_notes", .type = k_text, .max = 0, .tags = k_tag_pref_preset}},
    {28, {.key = "file_save_info", .type = k_text, .init = Init::text}},
    {31, {.key = "preset_last_loc", .type = k_text, .max = 0, .tags = k_tag_state}},
    {35, {.key = "audio_io_info_text", .type = k_text, .init = Init::text}},
    // Written by a plug-in's audio thread every block; marked for updates.
    {33, {.key = "host_tempo", .code = "HSTBPM", .name = "HostTempo", .update_mark = 1, .max = 1000, .def = 120,
          .disp = Disp::rule, .rule = "%3.1f", .init = Init::value, .init_value = 120}},
    {34, {.key = "state_ab", .type = k_list, .max = 3, .items = k_ab_items, .init = Init::select, .init_value = 0,
          .tags = k_tag_state, .ring = 2}},
    // Filled at start-up from the audio device layer; no selection until then,
    // written without the changed flag.
    {36, {.key = "ui_audio_driver_type", .type = k_list, .min = -1, .max = 20, .init = Init::raw_index,
          .init_value = -1, .tags = k_tag_app_pref}},
    {37, {.key = "ui_input_audio_device", .type = k_list, .min = -1, .max = 20, .init = Init::raw_index,
          .init_value = -1, .tags = k_tag_app_pref}},
    {38, {.key = "ui_output_audio_device", .type = k_list, .min = -1, .max = 20, .init = Init::raw_index,
          .init_value = -1, .tags = k_tag_app_pref}},
    {39, {.key = "ui_audio_sample_rate", .type = k_list, .max = 9, .items = k_rate_items, .init = Init::select,
          .init_value = 0, .tags = k_tag_app_pref}},
    {40, {.key = "ui_audio_driver_buffer_size", .type = k_list, .max = 8, .items = k_buffer_items,
          .init = Init::select, .init_value = 0, .tags = k_tag_app_pref}},
    // Never stored: streaming starts off until something asks for it.
    {41, {.key = "ui_audio_stream_on", .type = k_list, .items = k_off_on, .init = Init::select, .init_value = 0}},
    {42, {.key = "audio_stream_status_text", .type = k_text, .max = 0, .init = Init::text, .init_text = "off"}},
    {43, {.key = "audio_driver_wasapi_mode", .type = k_list, .max = 2, .items = k_wasapi_items,
          .init = Init::select, .init_value = 0, .tags = k_tag_app_pref}},
};

// Entries 44..53, declared after the pages, browsers and colours. The
// instance entry is a list without choices: it keeps index 0.
constexpr UI_SH_Row k_ui_sh_tail[] = {
    {44, {.key = "inst_id", .name = "InstID", .type = k_list, .max = 1000, .init = Init::select}},
    {45, {.key = "product_version_info", .type = k_text, .init = Init::text}},
    {46, {.key = "preset_browser_cmd", .type = k_list, .max = 3, .items = k_cmd_items, .init = Init::select,
          .init_value = 0}},
    {47, {.key = "preset_browser_cmd_text_entry", .type = k_text, .init = Init::text}},
    {48, {.key = "preset_browser_bank_action_list", .type = k_list, .min = -1, .max = 10, .def = -1,
          .items = k_action_items, .init = Init::select, .init_value = -1}},
    {49, {.key = "preset_browser_folder_action_list", .type = k_list, .min = -1, .max = 10, .def = -1,
          .items = k_action_items, .init = Init::select, .init_value = -1}},
    {50, {.key = "preset_browser_file_action_list", .type = k_list, .min = -1, .max = 10, .def = -1,
          .items = k_action_items, .init = Init::select, .init_value = -1}},
    {51, {.key = "file_browser_bank_action_list", .type = k_list, .min = -1, .max = 10, .def = -1,
          .items = k_action_items, .init = Init::select, .init_value = -1}},
    {52, {.key = "file_browser_folder_action_list", .type = k_list, .min = -1, .max = 10, .def = -1,
          .items = k_action_items, .init = Init::select, .init_value = -1}},
    {53, {.key = "file_browser_file_action_list", .type = k_list, .min = -1, .max = 10, .def = -1,
          .items = k_action_items, .init = Init::select, .init_value = -1}},
};

// A view page shows one page of its group; the ring keeps the page shown
// before. Unnamed entries stay at range 0..1 without choices.
constexpr Param_Decl k_view_page = {.key = "view_page", .type = k_list, .init = Init::select_label,
                                    .tags = k_tag_state, .ring = 2};

// One record per column, in column order; the position here is the second group index. The kind
// column gets its choices at run time, while bank, folder and file are declared without any. The
// file column therefore uses set_index, which writes -1 even with no items, where a plain select
// would do nothing. The info text starts empty but resets to "*".
constexpr Param_Decl k_browser[k_browser_columns] = {
    {.key = "fs_type", .type = k_list, .max = 30, .init = Init::select, .init_value = 0},
    {.key = "fs_bank", .type = k_list, .min = -1, .max = 30, .init = Init::select},
    {.key = "fs_folder", .type = k_list, .min = -1, .max = 30, .init = Init::select},
    {.key = "fs_file", .type = k_list, .min = -1, .max = 30, .init = Init::set_index, .init_value = -1},
    {.key = "panel_keep_open", .type = k_list, .items = k_no_yes, .init = Init::select, .init_value = 0,
     .tags = k_tag_pref},
    {.key = "fs_info", .type = k_text, .max = 100, .def_text = "*", .init = Init::text},
};
// For each browser, first the key suffix in round brackets, then the alias suffix in square ones.
// The first browser's kind column gets the key "fs_type(preset)".
constexpr const char* k_browser_suffix[k_browsers][2] = {{"(preset)", "[preset]"}, {"(cm)", "[cm]"}};

// The three components in the order of the second group index: hue as an angle up to 360, then
// saturation and lightness as offsets around 0. The offsets start at 0, which is no adjustment.
constexpr Param_Decl k_color[k_color_components] = {
    {.key = "color_scheme_hue", .max = 360, .disp = Disp::rule, .rule = "%3.0f", .init = Init::value,
     .init_value = 0, .tags = k_tags_color},
    {.key = "color_scheme_saturation_adjust", .min = -0.95f, .max = 0.95f, .disp = Disp::percent,
     .init = Init::value, .init_value = 0, .tags = k_tags_color},
    {.key = "color_scheme_lightness_adjust", .min = -0.8f, .max = 0.8f, .disp = Disp::percent,
     .init = Init::value, .init_value = 0, .tags = k_tags_color},
};

// Shorthand for a site with at most two indices; the third is fixed at 0 because the groups
// declared here have one or two dimensions. A refused record is logged and skipped, so the rows
// after it are still declared.
void declare(PRM::Param_Table& t, const Param_Decl& d, int32_t group, int32_t i, int32_t j = 0,
             std::string_view suffix = {}, std::string_view alias = {}) {
    if (!PRM::apply_decl(t, d, Decl_Site{group, {i, j, 0}, suffix, alias}))
        dlog().print_tag("core", 0, "error: parameter declaration skipped");
}

/// The window-scale list offers only the scales whose window fits the
/// screen's work area (all of them where the work area is not known): a
/// larger one would be shrunk to fit without a word. The items stay, so an
/// item's index names the same scale on every screen.
void offer_fitting_scales(Core& core) {
    PRM::Param* list = core.core_param_ptr(grp_ui_sh, pref_ui_wnd_scale_list);
    if (!list) return;
    // Works on the items already in the parameter, so it has to run after the list is declared.
    // Flag 1 is set to 1 for a scale that fits and to 0 for one that does not, judged by the work
    // area and display scale the core holds at this moment.
    for (PRM::Param_Item& it : list->items)
        it.flags[1] = ui_scale_fits(it.value, core.work_width, core.work_height, core.display_scale,
                                    core.ui_aspect_inv)
                          ? 1
                          : 0;
}

// Declares the rows of one sparse table. Three rows need values known only at run time; those are
// patched into a copy of the record, so the constant tables stay as written. It is called twice,
// for the main table and for the tail.
void declare_ui_sh_rows(Core& core, std::span<const UI_SH_Row> rows) {
    PRM::Param_Table& t = core.params();
    const int32_t group = core.group_numbers[grp_ui_sh];
    // The choices handed to the declaration are views: the items point into these strings, and the
    // record's span points into the item vector. Both are kept outside the loop so that they are
    // still alive when the row is declared.
    std::vector<sz::string> labels;
    std::vector<Item_Decl> scale_items;
    for (const UI_SH_Row& row : rows) {
        Param_Decl d = row.decl;
        if (row.index == pref_ui_wnd_scale) {
            d.init_value = UI_Scale::estimated.load();
        } else if (row.index == pref_ui_wnd_scale_list) {
            // 30% .. 250% in steps of 10%, the values the estimate picks from.
            labels.reserve(23);
            // Gives (250 - 30) / 10 + 1 = 23 labels, "30%" to "250%". They are complete before the
            // next loop takes views of them, so no later push can move a string that an item
            // already points to.
            for (int32_t n = 30; n <= 250; n += 10) labels.push_back(format_str("%d%%", n));
            // The value is the scale as a factor: item 0 is 0.3, item 7 is (30 + 70) * 0.01 = 1.0
            // and item 22 is 2.5. Label and value come from the same j, so a change to the range
            // or step above has to be made here too.
            for (std::size_t j = 0; j < labels.size(); ++j)
                scale_items.push_back({static_cast<float>(30 + 10 * static_cast<int32_t>(j)) * 0.01f,
                                       as_view(labels[j]), {}});
            d.items = scale_items;
        } else if (row.index == 44) {
            d.init_value = static_cast<float>(core.instance_id());
        }
        declare(t, d, group, row.index);
        // The flags sit on the items, and those exist only once the declaration above has added
        // them.
        if (row.index == pref_ui_wnd_scale_list) offer_fitting_scales(core);
    }
}

// Declares one page selector per entry of the page group. An entry backed by one of the core's
// page groups takes its name, pages and start page from there; the remaining entries are declared
// too, so that the whole group has keys.
void declare_view_pages(Core& core) {
    PRM::Param_Table& t = core.params();
    const int32_t group = core.group_numbers[grp_ui_sh_page];
    for (int32_t i = 0; i < k_page_groups; ++i) {
        Param_Decl d = k_view_page;
        // The numbered form is the fallback, as in "view_page(5)"; a named group replaces both
        // strings below.
        sz::string suffix = format_str("(%d)", i), alias = format_str("[%d]", i);
        std::vector<Item_Decl> pages;
        // Declared at loop level, like the page list, because the record holds views of them until
        // the declaration at the end of the pass.
        sz::string start;
        if (static_cast<std::size_t>(i) < core.view_page_groups.size()) {
            const View_Page_Group& g = core.view_page_groups[static_cast<std::size_t>(i)];
            suffix = format_str("(%s)", g.name.c_str());
            alias = format_str("[%s]", g.name.c_str());
            for (std::size_t k = 0; k < g.pages.size(); ++k)
                pages.push_back({static_cast<float>(k), as_view(g.pages[k]), {}});
            // The highest page index: four pages give 3. The subtraction is done in float, so a
            // group with no pages gives -1 and not a wrapped unsigned number.
            d.max = static_cast<float>(g.pages.size()) - 1.0f;
            d.items = pages;
            // The start page is looked up by the group's name and then selected by its label, so
            // the default must be spelled like one of the pages. A group without a default leaves
            // the label empty.
            if (auto it = core.view_page_defaults.find(g.name); it != core.view_page_defaults.end()) start = it->second;
            d.init_text = as_view(start);
        } else {
            // Overrides the template's selection by label, as there are no pages to search; the
            // index stays as built.
            d.init = Init::none;
        }
        declare(t, d, group, i, 0, as_view(suffix), as_view(alias));
    }
}

// Fills a grid of two browsers by six columns. The browser is the first group index and the column
// the second, and the suffix tells the two browsers' otherwise equal keys apart.
void declare_browsers(Core& core) {
    PRM::Param_Table& t = core.params();
    const int32_t group = core.group_numbers[grp_ui_sh_fs];
    for (int32_t b = 0; b < k_browsers; ++b) {
        // Built anew for each browser, since the core may list different file kinds for each, and
        // kept alive over the column loop because the record only views it.
        std::vector<Item_Decl> kinds;
        for (int32_t k = 0; k < core.fs_type_count(b); ++k) {
            const FS_TYPE& ft = core.get_fs_type(b, k);
            // The value is the kind's index within this browser, the label its key and the text
            // its name. A kind with an empty name shows its key, as an empty item text falls back
            // to the label.
            kinds.push_back({static_cast<float>(k), as_view(ft.key), as_view(ft.name)});
        }
        for (int32_t c = 0; c < k_browser_columns; ++c) {
            Param_Decl d = k_browser[c];
            // The other columns keep the choices of their template, which is none at all for bank,
            // folder and file.
            if (c == fs_type) d.items = kinds;
            declare(t, d, group, b, c, k_browser_suffix[b][0], k_browser_suffix[b][1]);
        }
    }
}

// The word each colour slot carries in its keys: the colour's name, or the
// slot number after the names run out. A name that would repeat a key of
// another slot (a duplicate, or a number that a numbered slot takes), an
// empty or an overlong one is not used: that slot is keyed by its number.
Str_List color_slot_words(const Str_List& names) {
    // Names beyond the hundredth are ignored.
    const std::size_t named = names.size() < k_color_slots ? names.size() : k_color_slots;
    boost::unordered_flat_set<std::string> used;
    // The numbers of the unnamed slots are taken first, so that no name can claim them. With 40
    // names, "40" to "99" are reserved, and a colour called "57" is refused and keyed by its own
    // slot number.
    for (std::size_t i = named; i < k_color_slots; ++i) used.insert(std::to_string(i));
    Str_List words(k_color_slots);
    for (std::size_t i = 0; i < named; ++i) {
        const sz::string& name = names[i];
        std::string w(as_view(name));
        // A name of exactly 200 bytes still passes. On a duplicate the earlier slot keeps the name
        // and the later one falls back to its number.
        if (w.empty() || w.size() > k_max_color_name || used.contains(w)) {
            // The name is cut to 60 bytes in the log, since one refused for its length can be far
            // longer.
            dlog().print_tag("core", 0, "warning: colour [%.*s] cannot name slot %d; the slot is keyed by number",
                             static_cast<int>(w.size() < 60 ? w.size() : 60), w.data(), static_cast<int>(i));
            // The slot's own number may be gone too, because an earlier colour can be named like
            // it. If slot 1 is called "3" and slot 3 has an empty name, slot 3 finds "3" in use
            // and becomes "#3"; further signs are put in front until the word is free.
            w = std::to_string(i);
            while (used.contains(w)) w = std::string("#").append(w);
        }
        // Fallback words are recorded as well, so a later colour cannot take the number or "#"
        // word given to an earlier slot.
        used.insert(w);
        words[i] = sz::string(w);
    }
    // No check is needed here: these numbers were reserved before the first name was looked at.
    // The result has 100 words, no two alike.
    for (std::size_t i = named; i < k_color_slots; ++i) words[i] = sz::string(std::to_string(i));
    return words;
}

// Declares three parameters per slot under one shared word, for instance "color_scheme_hue(57)"
// and "color_scheme_lightness_adjust(57)" for an unnamed slot 57. A named slot's key follows the
// colour's name and not its position, so renaming a colour changes the keys of its three
// parameters.
void declare_color_slots(Core& core) {
    PRM::Param_Table& t = core.params();
    const int32_t group = core.group_numbers[grp_ui_sh_clr];
    // Worked out once for the whole list, because whether a slot may use its name depends on the
    // other slots.
    const Str_List words = color_slot_words(core.color_names);
    for (int32_t i = 0; i < k_color_slots; ++i) {
        const sz::string& w = words[static_cast<std::size_t>(i)];
        const sz::string suffix = format_str("(%s)", w.c_str()), alias = format_str("[%s]", w.c_str());
        for (int32_t c = 0; c < k_color_components; ++c)
            declare(t, k_color[c], group, i, c, as_view(suffix), as_view(alias));
    }
}

} // namespace

// Reserves a group with a single entry, the bypass switch. The number is noted in the core, where
// init_shared_param later finds it, even if the table then refuses the group; the caller has to
// heed the result.
bool declare_sh_group(Core& core, int32_t index) {
    core.group_numbers[grp_sh] = index;
    return core.params().declare_group(index, 0, "sh", 1);
}

// Claims four consecutive groups from the given index: 14 gives 14 for the entries, 15 for the
// pages, 16 for the browsers and 17 for the colours. The caller must leave all four free. This
// only declares the sizes; the parameters are filled in by init_shared_param once the table is
// built.
bool declare_ui_sh_groups(Core& core, int32_t index) {
    PRM::Param_Table& t = core.params();
    core.group_numbers[grp_ui_sh] = index;
    core.group_numbers[grp_ui_sh_page] = index + 1;
    core.group_numbers[grp_ui_sh_fs] = index + 2;
    core.group_numbers[grp_ui_sh_clr] = index + 3;
    bool ok = t.declare_group(index, 1, "ui_sh", k_ui_sh_count);
    // The call stands before "&& ok" on purpose: the other way round, one refused group would keep
    // the following ones from being declared at all.
    ok = t.declare_group(index + 1, 1, "ui_sh_page", k_page_groups) && ok;
    ok = t.declare_group(index + 2, 1, "ui_sh_fs", k_browsers, k_browser_columns) && ok;
    ok = t.declare_group(index + 3, 1, "ui_sh_clr", k_color_slots, k_color_components) && ok;
    return ok;
}

// Fills the core's five groups on a built table. The page groups, file kinds, colour names,
// instance number and scale estimate must be in the core before this call, as they are read here
// and turned into choices, keys and start values.
void init_shared_param(Core& core) {
    for (int32_t g : core.group_numbers) {
        // A negative number, an unknown group or an empty table means the group declarations or
        // the build have not been done. Nothing is declared then, and since there is no return
        // value the log line is the only sign of it.
        if (g < 0 || !core.params().get_group(g) || core.params().size() == 0) {
            dlog().print_tag("core", 0, "error: the core's parameter groups are not declared");
            return;
        }
    }
    declare(core.params(), k_bypass, core.group_numbers[grp_sh], 0);
    declare_ui_sh_rows(core, k_ui_sh);
    declare_view_pages(core);
    declare_browsers(core);
    declare_color_slots(core);
    // The tail goes into the same group as the first table. Rows are placed by their entry number,
    // so the calls in between do not shift where these parameters land.
    declare_ui_sh_rows(core, k_ui_sh_tail);
}

} // namespace QEV::CORE
