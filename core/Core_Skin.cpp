// The skin files the core reads itself ("colors.yaml" and the `ui` map of
// "ui.yaml") and the full-preset kind.

#include "core/Core.h"

#include "foundation/Debug_Log.h"
#include "foundation/Files.h"
#include "foundation/YAML_File_Cache.h"

#include <cmath>

namespace QEV::CORE {

// Turns the current skin's YAML files into core state and sets up the file browser's first preset
// kind. The colour map and the window proportions come through the same steps: a path built from
// `current_skin_dir`, an existence check, then a document shared through the YAML cache and only
// read here. The colour loader empties its three containers before the first check, so a failed
// load leaves no colours from the previous skin. The `ui` loader returns early with its fields
// untouched. The file-type set-up reads no file; it fills kind 0 and lets the product add to it.
bool Core::load_color_map() {
    auto& log = dlog();
    const bool detail = log.is_enabled("CORE.LOAD.COLOR.MAP", 1);
    color_group_names.clear();
    color_map.clear();
    color_names.clear();
    sz::string path = folder(current_skin_dir);
    path.append("/colors.yaml");
    path = readable_data_file(path);
    if (detail) {
        log.print(0, "load color map file:");
        log.print(1, "[%s]", path.c_str());
    }
    if (!path_exists(path)) {
        log.print_error(0, "error: no colors.yaml");
        log.print_tag("core", 0, "error: no colors.yaml [%s]", path.c_str());
        return false;
    }
    // Parsed once for the process while the file stays as it is.
    const std::shared_ptr<const YAML_Document> shared = shared_yaml_file(path);
    const YAML_Document& doc = *shared;
    // An empty document passes: it gives no groups and still returns true. A non-empty root that
    // is not a map is refused, since groups are taken by key.
    if (doc.status != YAML_Text::k_loaded || !(doc.root.is_map() || doc.root.size() == 0)) {
        log.print_error(0, "error: failed to load color names");
        log.print_tag("core", 0, "error: failed to load color names [%s]", path.c_str());
        return false;
    }
    int32_t r = 0;
    for (std::size_t g = 0; g < doc.root.size(); ++g) {
        const sz::string& group = doc.root.key_at(g);
        const YAML_Node& entries = doc.root.at(g);
        color_group_names.push_back(group);
        if (detail) log.print(0, "[%d][%s]", static_cast<int>(g), group.c_str());
        // A group whose value is not a map keeps its name in `color_group_names` but adds no
        // colours.
        for (std::size_t k = 0; k < entries.size() && entries.is_map(); ++k) {
            const YAML_Node& entry = entries.at(k);
            // An entry without values (a plain scalar, an empty list) ends its group.
            const std::size_t n = entry.is_seq() ? entry.size() : 0;
            // Stopping here, not skipping, keeps `index_in_group` equal to the count of colours
            // already taken from the group.
            if (n == 0) break;
            const sz::string first = entry.at(0).val();
            // Only a list of exactly two gives separate values; with one, or three or more, both
            // become the first.
            const sz::string second = n == 2 ? entry.at(1).val() : first;
            if (detail) log.print(1, "[%d][%d] [%s][%s]", static_cast<int>(k), r, first.c_str(), second.c_str());
            const sz::string& name = entries.key_at(k);
            COLOR_ENTRY& e = color_map[name];
            e.value0 = first;
            e.value1 = second;
            e.name = name;
            // `r` runs on across groups: after a group of 3 colours, the next group's first colour
            // has index 3 and `index_in_group` 0. It matches the name's position in `color_names`.
            e.index = r;
            e.group = group;
            e.group_index = static_cast<int32_t>(g);
            e.index_in_group = static_cast<int32_t>(k);
            color_names.push_back(name);
            ++r;
        }
    }
    return true;
}

bool Core::load_ui_conf() {
    auto& log = dlog();
    const bool detail = log.is_enabled("CORE.LOAD.UI.CONF", 1);
    sz::string path = folder(current_skin_dir);
    path.append("/ui.yaml");
    path = readable_data_file(path);
    if (!path_exists(path)) {
        log.print_tag("core", 0, "error: ui.yaml not found");
        log.print_tag("core", 1, "[%s]", path.c_str());
        return false;
    }
    const std::shared_ptr<const YAML_Document> shared = shared_yaml_file(path);
    const YAML_Document& doc = *shared;
    if (doc.status != YAML_Text::k_loaded) {
        log.print_tag("core", 0, "error: failed to parse ui.yaml");
        return false;
    }
    const YAML_Node& ui = doc.root["ui"];
    if (!ui.valid()) {
        log.print_tag("core", 0, "error: failed to parse ui.yaml (ui)");
        return false;
    }
    // Values that are not positive numbers are reported and leave the sizes
    // as they were, so a broken skin never yields an infinite aspect.
    float aspect = 0.0f, height = 0.0f;
    // `aspect` wins whenever it is present, even if its value is rejected; `height` is then not
    // looked at. A height counts against a width of 1000, so 500 gives an aspect of 2.
    if (ui.has("aspect")) {
        if (ui["aspect"].read(aspect) && aspect > 0.0f && std::isfinite(aspect)) ui_aspect = aspect;
        else log.print_tag("core", 0, "warning: ui.yaml: aspect is not a positive number");
    } else if (ui.has("height")) {
        if (ui["height"].read(height) && height > 0.0f && std::isfinite(height)) ui_aspect = 1000.0f / height;
        else log.print_tag("core", 0, "warning: ui.yaml: height is not a positive number");
    }
    // Reset first, so a skin without a usable `min(width)` gets 200 and not the previous skin's
    // width; `ui_aspect`, by contrast, carries over.
    min_window_width = 200;
    if (ui.has("min(width)")) {
        int32_t w = 0;
        if (ui["min(width)"].read(w) && w > 0) min_window_width = w;
        else log.print_tag("core", 0, "warning: ui.yaml: min(width) is not a positive integer");
    }
    if (detail)
        log.print(0, "ui conf: WH = %g, min_width_px = %d", static_cast<double>(ui_aspect), min_window_width);
    // Derived after both branches so that the inverse follows `ui_aspect` whether or not this file
    // changed it.
    ui_aspect_inv = 1.0f / ui_aspect;
    return true;
}

void Core::init_file_types() {
    FS_TYPE& full = preset_kinds_[0];
    full.clear();
    full.name = "Full";
    full.key = "full";
    full.ext = "yaml";
    full.dialog_label = "Preset File";
    full.root = folder(preset_dir);
    full.root.append("/full");
    full.source_state = FS_TYPE::k_initial;
    full.kind_code = FS_TYPE::k_preset_kind;
    full.default_name = "untitled";
    // Set before the product hook runs, so the hook finds kind 0 filled and counted.
    preset_kind_count_ = 1;
    impl_init_file_types();
    // The caps come after the hook because it can change both counts.
    if (preset_kind_count_ > k_max_preset_kinds) preset_kind_count_ = k_max_preset_kinds;
    if (file_slot_count_ > k_max_file_slots) file_slot_count_ = k_max_file_slots;
}

} // namespace QEV::CORE
