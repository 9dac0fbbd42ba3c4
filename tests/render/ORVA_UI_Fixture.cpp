/*
 * Brings the product UI window up over a started core and reads back what its displays hold. The
 * Product_UI constructor gives the window its source, core and parameter table, then builds and
 * registers the views, and only then opens it. The free functions at the end look into a dataset
 * after a refresh.
 */
#include "render/ORVA_UI_Fixture.h"

#include "render/ORVA_UI_Skin.h"
#include "ui/UI_Def.h"
#include "ui/Skin_Fixture.h"
#include "views/UI_View_Dataset.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvauitest {

namespace N = ORVA_UI_NAMES;

void Fake_Source::make_grid(int32_t n, float step) {
    grid_n = n;
    for (auto& p : planes) p.assign(static_cast<std::size_t>(n), 0.0f);
    // Plane 0 carries the grid's frequencies: 1001 points in steps of 20 end at 20000.
    for (int32_t i = 0; i < n; ++i) planes[0][static_cast<std::size_t>(i)] = step * static_cast<float>(i);
}

Product_UI::Product_UI(bool fake, const Skin_Options& o, double rate) : orva(rate) {
    if (fake) {
        auto s = std::make_unique<Fake_Source>();
        // Taken before the move empties s; the window holds the source from then on.
        src = s.get();
        ui.set_source(std::move(s));
    }
    ui.set_core(orva.core.get());
    ui.tables.params = &orva.core->params();
    uitest::Yaml_Root yaml(fixture_views_yaml(o));
    UI_Def def;
    def.view_files.push_back(sz::string("f"));
    def.view_roots[sz::string("f")] = yaml.root;
    Str_List names;
    for (const auto& kv : yaml.doc.root.children()) names.push_back(kv.first);
    def.view_names_by_file[sz::string("f")] = names;
    std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>> built;
    testing::internal::CaptureStdout();
    const bool ok = ui.create_views(def, built);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << log << "built " << built.size() << " of " << names.size() << ", next "
                    << (built.size() < names.size() ? names[built.size()].c_str() : "");
    ui.register_views(std::move(built));
    ui.link_layout_refs();
    orva.core->set_ui_wnd(&ui);
    ui.on_wnd_opened();
    orva.core->on_ui_created();
    // Whatever start-up recorded is dropped, so a test sees only its own writes.
    ui.clear_records();
}

Product_UI::~Product_UI() { ui.close(); }

int32_t shown(UI_View_Dataset& v, std::string_view ds) {
    Dataset_Record* d = v.find_dataset(ds);
    // -2 tells a missing dataset from the -1 of an untouched one.
    return d ? d->pending_visible.load() : -2;
}

std::vector<float> series(UI_View_Dataset& v, std::string_view ds) {
    const float* s = v.get_series_data(ds, 0);
    Dataset_Record* d = v.find_dataset(ds);
    if (!s || !d) return {};
    return {s, s + d->series.points};
}

} // namespace orvauitest
