/*
 * Wraps a two-channel limiter core as a switchable context. `prepare_take_over` configures `core_`
 * from the parameter block and stores the resulting look-ahead back into it; `process` then feeds
 * the core one stereo sample at a time. The look-ahead is a result of the core, not a setting, so
 * the take-over and update paths take care to keep it in step.
 */
#include "engine/ORVA_DSP_CTX_LIM.h"

#include "foundation/Debug_Log.h"

#include <algorithm>
#include <cmath>

namespace QEV::DSP::IMPL {

void ORVA_DSP_CTX_LIM::init_upd_proc() {
    upd.name = "dsp(lim)";
    add_update_fn(k_fn_conf, "CONF", k_type_conf, [this] { update_limiter(); });
    add_update_fn(k_fn_prop, "PROP", k_type_prop);
}

void ORVA_DSP_CTX_LIM::release() {
    if (dlog().is_enabled("DSP.CTX.RELEASE", 1)) dlog().print(0, "ORVA_DSP_CTX_LIM::release()");
}

bool ORVA_DSP_CTX_LIM::prepare_take_over() {
    auto& log = dlog();
    const bool detail = log.is_enabled("DSP.LIM", 1);
    if (detail) {
        log.print(0, "ORVA_DSP_CTX_LIM::prepare_take_over()");
        log.print(1, "SR = %g", param.sample_rate);
        log.print(1, "AUTO ENV = %d", param.auto_env);
        log.print(1, "CHAR  = %g", param.character);
        log.print(1, "TRANS = %g", param.transient);
    }
    // Stage 2 never uses the automatic envelope.
    const uint8_t flags[2] = {param.auto_env, 0};
    const int32_t r = core_.setup(param.character, param.transient, flags, param.sample_rate);
    if (r == LIM_CORE::k_no_memory) {
        log.print_tag("dsp", 0, "error: no memory for the limiter's delays");
        return false;
    }
    // A rejected rate is only logged and the take-over still goes ahead, whereas missing memory
    // refuses it.
    if (r == LIM_CORE::k_bad_rate)
        log.print_tag("dsp", 0, "error: limiter not configured for the sample rate %g; it stays silent",
                      param.sample_rate);
    param.look_ahead = core_.look_ahead();
    if (detail) {
        const int32_t d2 = core_.stage_count() == 2 ? core_.delay_len(1) : 0;
        log.print(1, "LH DLY: [%d + %d] = %d", core_.delay_len(0), d2, param.look_ahead);
    }
    return true;
}

void ORVA_DSP_CTX_LIM::take_over_block(I_DSP_CTX_BASE& spare, std::size_t bytes) noexcept {
    // The base call takes over the spare's block, whose look-ahead belongs to the spare's core.
    // This context's own value is put back afterwards.
    const int32_t own = param.look_ahead;
    Param_Ctx::take_over_block(spare, bytes);
    param.look_ahead = own;
}

void ORVA_DSP_CTX_LIM::update_limiter() noexcept { param.look_ahead = core_.look_ahead(); }

void ORVA_DSP_CTX_LIM::reset() noexcept { core_.reset(); }

void ORVA_DSP_CTX_LIM::process(const DSP_IO& in, DSP_IO& out, DSP_TAPS& taps, int32_t n) noexcept {
    if (pass_through_unprocessable(in, out, n)) return;
    // Drive and link come from the parameter model's ranges; anything else
    // falls back to neutral values rather than disabling the limiter.
    const double drive = std::isfinite(param.drive) && param.drive >= 0.0 ? param.drive : 1.0;
    // The comparison is false for a NaN, so that becomes 0 along with negative values; 1.5 becomes
    // 1.
    const double link = param.link > 0.0 ? std::min(param.link, 1.0) : 0.0;
    float* gr[2] = {taps.tap[DSP_TAPS::k_lim_gr0], taps.tap[DSP_TAPS::k_lim_gr1]};
    for (int32_t i = 0; i < n; ++i) {
        double x[2] = {in.ch[0][i], in.ch[1][i]};
        // Replaced before the core sees it, because the core's delays carry samples on into later
        // ones.
        for (double& v : x)
            if (!std::isfinite(v)) v = 0.0;
        double y[2] = {0.0, 0.0};
        double g[2] = {1.0, 1.0};
        core_.process_sample(x, y, g, drive, link);
        for (int c = 0; c < 2; ++c) {
            out.ch[c][i] = static_cast<float>(y[c] * k_out_scale);
            // The tap receives the reciprocal of the gain, so g = 0.5 is written as 2. A null tap
            // is skipped.
            if (gr[c]) gr[c][i] = static_cast<float>(1.0 / g[c]);
        }
    }
}

} // namespace QEV::DSP::IMPL
