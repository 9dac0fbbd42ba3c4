// The product displays after a profile change: the work timer 0 does when
// every display is marked (the eight HC builders, the DT display, the eight
// band editors and the four convolution spectra), over a started product
// core and the test skin's data views.

#include "bench/support/Bench_Core.h"
#include "bench/support/Bench_Env.h"
#include "foundation/YAML_Document.h"
#include "params/ORVA_Params.h"
#include "product/ORVA.h"
#include "render/ORVA_UI.h"
#include "render/ORVA_UI_Skin.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "views/UI_View.h"
#include "views/UI_View_Dataset.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using namespace QEV::CORE;
using namespace QEV::CORE::IMPL;
using namespace QEV::UI;

/// A stereo 16-bit WAV file of a decaying noise tail, 0.25 s at 48 kHz.
void write_ir(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    // One frame is two 16-bit samples, so 12000 frames take 48000 bytes.
    const uint32_t frames = 12000, bytes = frames * 4;
    std::ofstream f(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the format chunk, 8 for the
    // data header, then the samples, 48036 in total. The comma operators keep the writes in this
    // order.
    f.write("RIFF", 4), u32(36 + bytes), f.write("WAVEfmt ", 8), u32(16), u16(1), u16(2), u32(48000);
    u32(48000 * 4), u16(4), u16(16), f.write("data", 4), u32(bytes);
    uint32_t seed = 1;
    for (uint32_t i = 0; i < frames * 2; ++i) {
        // The unsigned product wraps modulo 2^32, and the fixed seed gives the same file on each
        // run.
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
        // i counts the samples of both channels, so the level falls by a factor of e every 4000
        // samples, or 2000 frames (about 42 ms). The peak starts near 10000, well inside the
        // 16-bit range.
        u16(static_cast<uint16_t>(static_cast<int16_t>(20000.0 * noise * std::exp(-static_cast<double>(i) / 4000.0))));
    }
}

std::unique_ptr<ORVA> start_core() { return orva_bench::start_stopped_core<ORVA>(4); }

void BM_AllDisplaysAfterProfileChange(benchmark::State& state) {
    orva_bench::Bench_Env env("orva_ui");
    write_ir(env.root / "data/Vantrel/shared/wav/ir/Bench/Rooms/room.wav");
    auto core = start_core();
    for (int32_t s = 0; s < k_convo_slot_count; ++s) {
        QEV::PRM::Param& loc = core->param(grp_convo_st, s, cnv_file_loc);
        // The value is the file's path below the ir folder, without the extension.
        loc.set_str_val(sz::string("Bench/Rooms/room"));
        core->flush_param_changes(loc.flat_index, k_src_ui);
    }
    for (int i = 0; i < 4; ++i) core->run_update_procs();
    auto ui = std::make_unique<QEV::UI::IMPL::ORVA_UI>();
    ui->set_core(core.get());
    ui->tables.params = &core->params();
    YAML_Text yaml;
    parse_yaml_text(yaml, orvauitest::fixture_views_yaml());
    UI_Def def;
    def.view_files.push_back(sz::string("f"));
    def.view_roots[sz::string("f")] = Skin_Node::root_of(yaml);
    Str_List names;
    // The top-level keys of the fixture serve as the view names. The file list, the root and the
    // names must share the key "f" to belong together.
    for (const auto& kv : yaml.root.children()) names.push_back(kv.first);
    def.view_names_by_file[sz::string("f")] = names;
    std::vector<std::pair<sz::string, std::unique_ptr<UI_View>>> built;
    if (!ui->create_views(def, built)) {
        state.SkipWithError("the fixture skin did not build");
        return;
    }
    ui->register_views(std::move(built));
    // The views are registered before the core gets the window. The update run that follows the
    // opening calls stays outside the timed loop.
    core->set_ui_wnd(ui.get());
    ui->on_wnd_opened();
    core->on_ui_created();
    core->run_update_procs();

    QEV::PRM::Param& view = core->param(grp_ui, hc_freq_display_view);
    for (auto _ : state) {
        for (int item = 0; item < 8; ++item) {
            // The index is set without flush_param_changes and the builder is called directly, so
            // the loop times the eight builders rather than the parameter path.
            view.set_index(item);
            ui->update_HC_display();
        }
        ui->update_DT_display();
        for (int n = 0; n < 8; ++n) ui->update_MBE(n);
        for (int s = 0; s < 4; ++s) ui->update_CNV(s);
    }
    // What the figure covers: spectra that had data to draw.
    int drawn = 0;
    // A slot without a view or without the dataset is not counted, so a result below 4 means that
    // the figure covers fewer spectra.
    for (int s = 0; s < 4; ++s)
        if (UI_View_Dataset* v = ui->cnv_view(s))
            if (Dataset_Record* d = v->find_dataset("data(0)"); d && d->pending_visible.load() == 1) ++drawn;
    state.counters["spectra_drawn"] = drawn;
    ui->close();
    // The UI holds raw pointers to the core and its parameters, so it must be destroyed first.
    ui.reset();
    core.reset();
}
BENCHMARK(BM_AllDisplaysAfterProfileChange)->Unit(benchmark::kMillisecond);

} // namespace
