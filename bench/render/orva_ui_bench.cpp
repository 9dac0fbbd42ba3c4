// The product displays after a profile change: the work timer 0 does when
// every display is marked (the eight HC builders, the DT display, the eight
// band editors and the four convolution spectra), over a started product
// core and the test skin's data views.

#include "bench/support/Bench_Env.h"
#include "foundation/YAML_Document.h"
#include "params/ORVA_Params.h"
#include "product/ORVA.h"
#include "render/ORVA_UI.h"
#include "render/ORVA_UI_Skin.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "views/UI_View.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace QEV::CORE;
using namespace QEV::CORE::IMPL;
using namespace QEV::UI;

std::unique_ptr<ORVA> start_core() {
    auto c = std::make_unique<ORVA>();
    c->init_path();
    c->init();
    c->post_init();
    c->timers().stop_timer(Core::k_timer_update);
    c->set_audio_sample_rate(48000.0);
    for (int i = 0; i < 4; ++i) c->run_update_procs();
    return c;
}

void BM_AllDisplaysAfterProfileChange(benchmark::State& state) {
    orva_bench::Bench_Env env("orva_ui");
    auto core = start_core();
    auto ui = std::make_unique<QEV::UI::IMPL::ORVA_UI>();
    ui->set_core(core.get());
    ui->tables.params = &core->params();
    YAML_Text yaml;
    parse_yaml_text(yaml, orvauitest::fixture_views_yaml());
    UI_Def def;
    def.view_files.push_back(sz::string("f"));
    def.view_roots[sz::string("f")] = Skin_Node::root_of(yaml);
    Str_List names;
    for (const auto& kv : yaml.root.children()) names.push_back(kv.first);
    def.view_names_by_file[sz::string("f")] = names;
    std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>> built;
    if (!ui->create_views(def, built)) {
        state.SkipWithError("the fixture skin did not build");
        return;
    }
    ui->register_views(std::move(built));
    core->set_ui_wnd(ui.get());
    ui->on_wnd_opened();
    core->on_ui_created();
    core->run_update_procs();

    QEV::PRM::Param& view = core->param(grp_ui, hc_freq_display_view);
    for (auto _ : state) {
        for (int item = 0; item < 8; ++item) {
            view.set_index(item);
            ui->update_HC_display();
        }
        ui->update_DT_display();
        for (int n = 0; n < 8; ++n) ui->update_MBE(n);
        for (int s = 0; s < 4; ++s) ui->update_CNV(s);
    }
    ui->close();
    ui.reset();
    core.reset();
}
BENCHMARK(BM_AllDisplaysAfterProfileChange)->Unit(benchmark::kMillisecond);

} // namespace
