// The product core as the displays' source. Every read happens on timer 0,
// the thread that rewrites the planes, the user points and the designers'
// buffers, so none of them is read while it changes.

#include "render/ORVA_UI_Source.h"

#include "engine/ORVA_DSP_CTX_CNV_PLG.h"
#include "engine/ORVA_DSP_CTX_HC_PLG.h"
#include "product/ORVA.h"

namespace QEV::UI::IMPL {
namespace {

using CORE::IMPL::ORVA;

class ORVA_Core_Source final : public ORVA_UI_Source {
public:
    explicit ORVA_Core_Source(ORVA& core) : core_(core) {}

    int32_t grid_len() override { return core_.xs_len_fd; }
    int32_t filter_len() override { return core_.fd_len(); }
    const float* plane(int32_t k) override {
        return k >= 0 && k < CORE::IMPL::k_xs_plane_count && core_.xs_len_fd > 0 ? core_.xs_plane(k) : nullptr;
    }
    bool has_engine() override { return core_.engine() != nullptr; }
    const float* filter_mag(int32_t ch) override {
        DSP::IMPL::ORVA_DSP_CTX_HC_PLG* d = core_.hc_designer();
        return d && (ch == 0 || ch == 1) ? d->param.response[ch] : nullptr;
    }
    const float* filter_fq() override {
        DSP::IMPL::ORVA_DSP_CTX_HC_PLG* d = core_.hc_designer();
        return d ? d->param.bin_fq : nullptr;
    }
    double sample_rate() override { return core_.sample_rate_now(); }
    std::span<const float> user_fq(int32_t p, int32_t ear) override {
        if (!valid(p, ear)) return {};
        return core_.sp_fq[p][ear];
    }
    std::span<const float> user_mag(int32_t p, int32_t ear) override {
        if (!valid(p, ear)) return {};
        return core_.sp_mag[p][ear];
    }
    bool cnv_slot(int32_t s, CNV_Slot_View& out) override {
        DSP::IMPL::ORVA_DSP_CTX_CNV_PLG* d = core_.cnv_designer();
        if (!d || s < 0 || s >= DSP::k_cnv_slots) return false;
        const DSP::IMPL::CNV_PLG_SLOT& sl = d->param.slot[s];
        out.len = sl.len;
        out.fd_n = sl.fd_n;
        out.on = sl.on;
        // A failed load leaves the slot's length and spectrum at 0.
        out.no_data = sl.len <= 0 || sl.fd_n <= 0;
        return true;
    }
    const float* cnv_spectrum(int32_t s, int32_t plane) override {
        DSP::IMPL::ORVA_DSP_CTX_CNV_PLG* d = core_.cnv_designer();
        // Element 0 is the frequency axis, element 1 the dB magnitude of channel 0.
        return d && (plane == 0 || plane == 1) ? d->get_buf(DSP::IMPL::ORVA_DSP_CTX_CNV_PLG::k_buf_ui, s, plane)
                                               : nullptr;
    }

private:
    static bool valid(int32_t p, int32_t ear) { return p >= 0 && p < 2 && ear >= 0 && ear < 2; }
    ORVA& core_;
};

} // namespace

std::unique_ptr<ORVA_UI_Source> make_orva_core_source(CORE::Core* core) {
    auto* orva = dynamic_cast<ORVA*>(core);
    if (!orva) return nullptr;
    return std::make_unique<ORVA_Core_Source>(*orva);
}

} // namespace QEV::UI::IMPL
