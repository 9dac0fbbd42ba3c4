// The fixture skin of the product UI tests and benchmark: every data view
// the product UI window looks for, plus tagged controls.

#include "render/ORVA_UI_Skin.h"

#include "render/ORVA_UI_Names.h"

#include <string>
#include <utility>
#include <vector>

namespace orvauitest {

namespace N = QEV::UI::IMPL::ORVA_UI_NAMES;

namespace {

/// The frequency warp of the fixture axes (log-like; w = -1 close to linear).
const char* k_freq_warp =
    "d > 0.5 ? log(1 + (exp(4*(w+1)) - 0.999)*x) / log(exp(4*(w+1)) + 0.001)"
    " : (exp(x*log(exp(4*(w+1)) + 0.001)) - 1) / (exp(4*(w+1)) - 0.999)";

// One top-level entry of the view file. The body is already indented by two spaces, so
// fixture_views_yaml only has to put the node name and a colon in front of it.
struct View_Text {
    std::string node;
    std::string body;
};

/// A dataset view: one data render view per dataset, datasets as (name, y axis).
std::string data_view(const std::string& type, std::string_view id, double top_hz,
                      const std::vector<std::string>& y_axes,
                      const std::vector<std::pair<std::string, std::string>>& sets, const std::string& extra = "") {
    // The sections below depend on their indentation: two spaces for a section, four for its
    // entries. Text passed in extra lands between str_id and the axes and has to keep to the same
    // two spaces.
    std::string s = "  type: " + type + "\n  str_id: \"" + std::string(id) + "\"\n" + extra;
    s += "  axis(X):\n    freq:\n      bounds: [0, " + std::to_string(static_cast<int>(top_hz)) + "]\n";
    s += std::string("      fn_warp: \"") + k_freq_warp + "\"\n";
    s += "  axis(Y):\n";
    for (const std::string& y : y_axes) s += "    " + y + ":\n      bounds: [-10, 10]\n";
    s += "  dataset:\n";
    // Dataset i names d0, d1 and so on as its render view, and the second loop over sets defines
    // those names. Both loops must count alike, or a dataset points at a render view that does not
    // exist.
    for (std::size_t i = 0; i < sets.size(); ++i)
        s += "    \"" + sets[i].first + "\":\n      render: d" + std::to_string(i) + "\n      axis: \"x=freq,y=" +
             sets[i].second + "\"\n";
    s += "  container:\n    item_x_grid: {size: [1, 1], layout: \"pos_x=custom\"}\n"
         "    item_y_grid: {size: [1, 1], layout: \"pos_y=custom\"}\n";
    // This section stays last because the band editors append further render views to the returned
    // text; anything written after it would take those lines in instead.
    s += "  render:\n";
    for (std::size_t i = 0; i < sets.size(); ++i)
        s += "    d" + std::to_string(i) +
             ":\n      type: data\n      size: [200, 100]\n      prop:\n        p0:\n          pattern: "
             "\"view(enabled=1)\"\n";
    return s;
}

// Picks the y axis from the start of the dataset name; rfind with position 0 is a prefix test. A
// name that matches no prefix, such as filter(L), falls through to mag_flt.
std::string hc_axis_of(std::string_view ds) {
    const std::string d(ds);
    if (d.rfind("ref", 0) == 0 || d.rfind("usr", 0) == 0) return "mag_usr";
    // Has to come before the "hl" test, which a name starting with "hlx" would pass as well and so
    // end up on mag_hl.
    if (d.rfind("hlx", 0) == 0) return "mag_hlx";
    if (d.rfind("hl", 0) == 0) return "mag_hl";
    if (d.rfind("st", 0) == 0) return "mag_st";
    if (d.rfind("ct", 0) == 0) return "mag_ct";
    if (d.rfind("cf", 0) == 0) return "mag_cf";
    if (d.rfind("smoothed", 0) == 0) return "mag_sm";
    return "mag_flt";
}

// An empty tag or param leaves its line out altogether, so the view has no such key rather than an
// empty one.
std::string box(const std::string& tag, const std::string& param) {
    std::string s = "  type: box\n";
    if (!tag.empty()) s += "  tag: \"" + tag + "\"\n";
    if (!param.empty()) s += "  param: \"" + param + "\"\n";
    s += "  render:\n    face:\n      type: shape\n      prop:\n        p0:\n          pattern: \"view(enabled=1)\"\n";
    return s;
}

} // namespace

std::string fixture_views_yaml(const Skin_Options& o) {
    std::vector<View_Text> views;
    if (o.data_views) {
        std::vector<std::string> hc_axes(N::k_hc_axes.begin(), N::k_hc_axes.end());
        std::vector<std::pair<std::string, std::string>> hc_sets;
        for (std::string_view d : N::k_hc_datasets) hc_sets.emplace_back(std::string(d), hc_axis_of(d));
        views.push_back({"hc", data_view("dataset_display", N::k_hc_view, 24000, hc_axes, hc_sets)});

        std::vector<std::pair<std::string, std::string>> dt_sets;
        for (std::size_t e = 0; e < 2; ++e) {
            // Only the reference dataset of the second ear goes; its user, interpolated and hl
            // datasets are still added by the next loop.
            if (e == 1 && !o.dt_ref_ch1) continue;
            dt_sets.emplace_back(std::string(N::k_dt_ref[e]), "mag_usr");
        }
        for (std::size_t e = 0; e < 2; ++e) {
            dt_sets.emplace_back(std::string(N::k_dt_user[e]), "mag_usr");
            dt_sets.emplace_back(std::string(N::k_dt_user_intp[e]), "mag_usr");
            dt_sets.emplace_back(std::string(N::k_dt_hl[e]), "mag_hl");
        }
        views.push_back({"dt", data_view("dataset_display", N::k_dt_view, 24000, {"mag_usr", "mag_hl"}, dt_sets)});

        for (std::size_t s = 0; s < 4; ++s)
            views.push_back({"cnv" + std::to_string(s),
                             data_view("dataset_display", N::k_cnv_views[s], 25000, {"mag"}, {{"data(0)", "mag"}})});

        for (std::size_t n = 0; n < 8; ++n) {
            std::string body = data_view("multiband_edit", N::k_band_views[n], 24000, {"level"},
                                         {{"intp_data", "level"}}, "  tag: \"MBE\"\n");
            // The editor's own cells and areas.
            body += "    band_box:\n      type: shape\n      prop:\n        p0:\n          pattern: "
                    "\"view(enabled=1); item_band(enabled=1)\"\n";
            body += "    mbe:\n      type: shape\n      tag: mbe\n      prop:\n        p0:\n          pattern: "
                    "\"view(enabled=1)\"\n";
            // Opens a new section at two spaces, so the two render views above must be appended
            // before it.
            body += "  mouse_area:\n    band: \"rect(0, 0, 1000, 100)\"\n";
            // The 13 characters replaced are the container heading with its newline. The heading
            // is written again with the band and split items under it, and the grid items that
            // followed it stay in the same section.
            body.replace(body.find("  container:\n"), 13,
                         "  container:\n    item_band: {size: [1, 1], layout: \"pos_x=custom, size_x=custom\"}\n"
                         "    item_split: {size: [1, 1], layout: \"pos_x=custom\"}\n");
            views.push_back({"mbe" + std::to_string(n), body});
        }
    }
    // Each k gives one bound control and its label: for k = 3 the node fx0_3 is bound to parameter
    // 3 of whichever slot and type the wildcards resolve to, and lbl0_3 carries the tag
    // convo_tf0_p3_label.
    for (int k = 0; k < 8; ++k) {
        views.push_back({"fx0_" + std::to_string(k),
                         box("convo_slot_set0",
                             "make_list_by_base_id(cnv_fx_tf0_p, *, *, " + std::to_string(k) + ")")});
        views.push_back({"lbl0_" + std::to_string(k), box("convo_tf0_p" + std::to_string(k) + "_label", "")});
    }
    views.push_back({"slot_on", box("convo_slot_param", "make_list(cnv_on(%d), 0, 3)")});
    views.push_back({"tf0_box", box("cnv_tf0", "")});
    views.push_back({"tf1_box", box("cnv_tf1", "")});
    views.push_back({"profile_loc", box("ht_profile", "make_list(ht_profile_loc(%d), 0, 1)")});
    views.push_back({"dual", box("ht_dual_profile", "")});
    views.push_back({"user_sel", box("", "hc_freq_display_view_user")});
    views.push_back({"edit_menu", box("", "edit_view")});
    std::string text;
    // The order of the views here is the order of the entries in the file, and node names must
    // differ, since they are keys of one map.
    for (const View_Text& v : views) text += v.node + ":\n" + v.body;
    return text;
}

} // namespace orvauitest
