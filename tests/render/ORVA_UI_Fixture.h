#pragma once
// The product UI window over a started product core (timer 0 stopped, the
// tests run its ticks), with its views built from a small fixture skin of
// data views and tagged controls, and a stand-in for the core's curve
// buffers where a test wants curves of its own.

#include "product/Product_Fixture.h"
#include "render/ORVA_UI.h"
#include "render/ORVA_UI_Skin.h"

#include <array>
#include <string>
#include <vector>

namespace orvauitest {

using namespace QEV::UI;
using namespace QEV::UI::IMPL;
using namespace QEV::CORE::IMPL;

/// Curve buffers of our own: 32 planes of `n` points, a filter response, the
/// user points and four convolution slots.
class Fake_Source final : public ORVA_UI_Source {
public:
    /// A grid of n points from 0 Hz in steps of `step` Hz; every plane 0.
    void make_grid(int32_t n, float step);
    void fill(int32_t k, float v) { planes[k].assign(planes[0].size(), v); }

    int32_t grid_len() override { return grid_n; }
    int32_t filter_len() override { return filter_n; }
    const float* plane(int32_t k) override {
        return k >= 0 && k < 32 && !planes[k].empty() ? planes[k].data() : nullptr;
    }
    bool has_engine() override { return engine; }
    const float* filter_mag(int32_t ch) override { return flt[ch].empty() ? nullptr : flt[ch].data(); }
    const float* filter_fq() override { return flt_fq.empty() ? nullptr : flt_fq.data(); }
    double sample_rate() override { return rate; }
    std::span<const float> user_fq(int32_t p, int32_t e) override { return usr_fq[p][e]; }
    std::span<const float> user_mag(int32_t p, int32_t e) override { return usr_mag[p][e]; }
    bool cnv_slot(int32_t s, CNV_Slot_View& out) override {
        if (!engine) return false;
        out = slots[s];
        return true;
    }
    const float* cnv_spectrum(int32_t s, int32_t k) override {
        return spectra[s][k].empty() ? nullptr : spectra[s][k].data();
    }

    int32_t grid_n = 0;
    int32_t filter_n = 0;
    bool engine = true;
    double rate = 48000.0;
    std::array<std::vector<float>, 32> planes;
    std::array<std::vector<float>, 2> flt;
    std::vector<float> flt_fq;
    std::vector<float> usr_fq[2][2], usr_mag[2][2];
    std::array<CNV_Slot_View, 4> slots{};
    std::array<std::array<std::vector<float>, 2>, 4> spectra;
};

/// The product UI window that records the writes of its parameter setters
/// and the parameters whose change reached it.
class Rec_UI : public ORVA_UI {
public:
    void set_param_value(int32_t i, float x, bool normalised) override {
        value_writes.push_back(i);
        ORVA_UI::set_param_value(i, x, normalised);
    }
    void set_param_index(int32_t i, int32_t k) override {
        index_writes.push_back(i);
        ORVA_UI::set_param_index(i, k);
    }
    void on_product_param_changed(int32_t index) override {
        changes.push_back(index);
        ORVA_UI::on_product_param_changed(index);
    }
    void clear_records() {
        value_writes.clear();
        index_writes.clear();
        changes.clear();
    }
    std::vector<int32_t> value_writes, index_writes, changes;
};

/// A started product core with the product UI window opened on it.
struct Product_UI {
    /// `fake`: the displays read a Fake_Source (`src`) instead of the core.
    explicit Product_UI(bool fake = true, const Skin_Options& o = {}, double rate = 48000.0);
    ~Product_UI();

    QEV::PRM::Param& p(int32_t group, int32_t i, int32_t j = -1, int32_t k = -1) { return orva.p(group, i, j, k); }
    int32_t flat(int32_t group, int32_t i, int32_t j = -1, int32_t k = -1) { return p(group, i, j, k).flat_index; }
    /// Through the window's setter: the whole change chain runs.
    void select(int32_t group, int32_t i, int32_t index, int32_t j = -1) {
        ui.set_param_index(flat(group, i, j), index);
    }
    void set(int32_t group, int32_t i, float v, int32_t j = -1, int32_t k = -1) {
        ui.set_param_value(flat(group, i, j, k), v, false);
    }
    /// Flag [i][0] of "UI" function fn.
    int32_t ui_flag(int32_t fn, int32_t i) { return orva.core->upd_proc(proc_ui).fn(fn).flag_value(i, 0); }
    void clear_ui_flags() { orva.core->upd_proc(proc_ui).set_all(-1, 0); }

    producttest::Started_ORVA orva;
    Rec_UI ui;
    Fake_Source* src = nullptr;
};

/// Pending visibility of a dataset: 1 shown, 0 hidden, -1 untouched.
int32_t shown(UI_View_Dataset& v, std::string_view ds);
/// Series 0 of a dataset.
std::vector<float> series(UI_View_Dataset& v, std::string_view ds);

} // namespace orvauitest
