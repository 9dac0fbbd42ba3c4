// One timer-0 refresh of the product's eight band editors: each editor's band
// list and split frequencies from the (unchanged) parameters, its frequency
// axis warp and grid, and its resampled curve committed to its data render
// view's double buffer.

#include "foundation/YAML_Document.h"
#include "ui/Skin_Node.h"
#include "ui/UI_Def.h"
#include "ui/UI_Wnd.h"
#include "views/UI_View_Multiband_Edit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace QEV::UI;

// The view that each editor loads. "v", "freq" and "intp_data" are looked up by name in `Bank`, so
// a rename has to be made in both places. The two branches of `fn_warp` are inverses that keep 0
// at 0 and 1 at 1; at w = 0 the logarithmic one takes 0.5 to about 0.83.
const char* k_view = R"Y(
v:
  type: multiband_edit
  axis(X):
    freq:
      bounds: [20, 24000]
      fn_warp: "d > 0.5 ? log(1 + (exp(4*(w+1)) - 0.999)*x) / log(exp(4*(w+1)) + 0.001) : (exp(x*log(exp(4*(w+1)) + 0.001)) - 1) / (exp(4*(w+1)) - 0.999)"
      grid:
        position: [50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]
  axis(Y):
    level:
      bounds: [-30, 30]
  container:
    item_x_grid: {size: [1, 1], layout: "pos_x=custom"}
    item_band: {size: [1, 1], layout: "pos_x=custom, size_x=custom"}
    item_split: {size: [1, 1], layout: "pos_x=custom"}
  dataset:
    intp_data:
      render: curve
      axis: "x=freq, y=level"
  render:
    curve:
      type: data
      size: [600, 200]
      prop:
        p0:
          pattern: "view(enabled=1)"
)Y";

// Member order matters: `views` hold the address of `wnd`, and as later members they are destroyed
// before it.
struct Bank {
    UI_Wnd wnd;
    YAML_Document doc;
    UI_Def def;
    std::vector<std::unique_ptr<UI_View_Multiband_Edit>> views;
    // The "parameters": band count, levels, edges and split frequencies.
    int32_t bands = 8;
    std::vector<float> level, lo, hi, split;
    std::vector<float> src_x, src_y;

    Bank() {
        parse_yaml_text(doc, k_view);
        doc.path = "bench.yaml";
        def.view_roots["f"] = Skin_Node::root_of(doc);
        for (int i = 0; i < 8; ++i) {
            auto v = std::make_unique<UI_View_Multiband_Edit>(&wnd);
            // A failed load ends the program, so no time is reported for a bank with fewer
            // editors.
            if (!v->load(def, "f", "v")) std::abort();
            views.push_back(std::move(v));
        }
        for (int b = 0; b < bands; ++b) {
            level.push_back(std::sin(static_cast<float>(b)) * 10.0f);
            lo.push_back(0.2f);
            hi.push_back(0.8f);
            // One split lies between two neighbouring bands, so eight bands give seven: 100, 200
            // and so on up to 6400.
            if (b < bands - 1) split.push_back(100.0f * std::pow(2.0f, static_cast<float>(b)));
        }
        for (int k = 0; k < 64; ++k) {
            // Equal ratios from 20 at k = 0 to 20 * 1200 = 24000 at k = 63, the bounds of the
            // "freq" axis.
            src_x.push_back(20.0f * std::pow(1200.0f, static_cast<float>(k) / 63.0f));
            src_y.push_back(12.0f * std::sin(0.2f * static_cast<float>(k)));
        }
    }

    // Sends the same values on every call. The band count goes first, since the per-band and split
    // calls index into it, and the data is committed last, after it has been written.
    void refresh() {
        for (auto& v : views) {
            if (v->band_count() != bands) v->set_num_bands(bands);
            for (int b = 0; b < bands; ++b) {
                v->set_band_param(b, 0, level[static_cast<std::size_t>(b)]);
                v->set_band_param(b, 1, lo[static_cast<std::size_t>(b)]);
                v->set_band_param(b, 2, hi[static_cast<std::size_t>(b)]);
            }
            for (int s = 0; s < bands - 1; ++s) v->set_freq_val(s, split[static_cast<std::size_t>(s)]);
            v->set_axis_warp("freq", 0, 0.3f);
            v->update_axis_grid("freq", 0);
            v->show_dataset("intp_data", true);
            v->resize_dataset("intp_data", -1, 1);
            v->set_data_intp("intp_data", 0, src_x.data(), src_y.data(), static_cast<int32_t>(src_x.size()), 0, 0);
            v->commit_dataset("intp_data", true);
        }
    }
};

void BM_BandEditorRefresh(benchmark::State& state) {
    Bank bank;
    // One refresh outside the timing takes the first-time work, such as setting the band count,
    // out of the measured loop.
    bank.refresh();
    for (auto _ : state) {
        bank.refresh();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BandEditorRefresh)->Unit(benchmark::kMicrosecond);

/// The same with a warp change each time: every x table is rebuilt.
void BM_BandEditorRefreshWarpChange(benchmark::State& state) {
    Bank bank;
    int i = 0;
    for (auto _ : state) {
        // `i` advances once per editor, so eight editors get eight different warps from 0 to 0.49.
        // `refresh` then sets 0.3 again, so a pass normally changes each editor's warp twice.
        for (auto& v : bank.views) v->set_axis_warp("freq", 0, 0.01f * static_cast<float>(++i % 50));
        bank.refresh();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BandEditorRefreshWarpChange)->Unit(benchmark::kMicrosecond);

} // namespace
