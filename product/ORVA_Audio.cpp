// The engine, the base block size, the latency report and the mix node.

#include "product/ORVA.h"

#include "engine/LIM_CORE.h"
#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_HC_PLG.h"
#include "params/List_Index.h"
#include "foundation/Debug_Log.h"

#include <algorithm>
#include <cmath>

namespace QEV::CORE::IMPL {
namespace {

// Turns the host's block size and the current parameters into what the engine runs with: a base
// block size, a latency figure and two linear gains. A block-size change is stored in one atomic
// and only marks the two sync nodes, so the work that depends on it happens later on timer 0.
// Latency is handled twice: computed ahead from parameters, and read from the running engine after
// processing. The gains go straight into the engine's spare mix block.
constexpr const char* k_buffer_mode_names[] = {"Off", "Buffered", "Auto"};

// The range check keeps an unknown mode such as -1 or 3 from indexing past the table; it prints as
// "?".
const char* buffer_mode_name(int32_t mode) { return mode >= 0 && mode < 3 ? k_buffer_mode_names[mode] : "?"; }

} // namespace

int32_t base_block_size_for(int32_t host_block_size) noexcept {
    if (host_block_size < 128) return 64;
    if (host_block_size > 4096) return 0;
    // A host block of 300 goes 128, 256 and stops, since 512 is too large; 4096 itself is kept.
    // Zero and negative sizes have already returned 64.
    int32_t b = 128;
    while (b * 2 <= host_block_size) b *= 2;
    return b;
}

DSP::I_DSP* ORVA::create_dsp() { return new DSP::IMPL::ORVA_DSP(); }

void ORVA::on_audio_config() {
    {
        std::lock_guard lock(audio_mutex);
        audio.requested_buffer_mode = 0;
    }
    auto& log = dlog();
    if (log.is_enabled("ON.AUDIO.CONFIG", 1)) {
        log.print_tag("core-audio", 0, "ORVA::on_audio_config()");
        log.print_tag("core-audio", 1, "req_buf_mode = [%s][%d]", buffer_mode_name(0), 0);
    }
    sync_buf_prop();
}

int32_t ORVA::get_dsp_buf_size_for_mode(int32_t mode, int32_t host_block_size) {
    // The mode only reaches the log; the size depends on the host block alone.
    const int32_t size = base_block_size_for(host_block_size);
    auto& log = dlog();
    if (log.is_enabled("GET.DSP.BUF.SIZE.FOR.MODE", 1)) {
        log.print_tag("core-audio", 0, "ORVA::get_dsp_buf_size_for_mode()");
        log.print_tag("core-audio", 1, "asked buf mode = [%s][%d]", buffer_mode_name(mode), mode);
        log.print_tag("core-audio", 1, "host size: %d", host_block_size);
        log.print_tag("core-audio", 1, "res buf size: %d", size);
    }
    return size;
}

void ORVA::update_dsp_buf_size(int32_t mode, int32_t host_block_size) {
    // This runs on whichever update-side thread noticed the change; the two
    // sync nodes read state that timer 0 writes, so they run there, at its
    // next tick, with the new size.
    base_block_size_.store(get_dsp_buf_size_for_mode(mode, host_block_size), std::memory_order_release);
    mark(proc_hc, hc_flt_dsp_sync);
    mark(proc_cnv, cnv_dsp_sync);
}

void ORVA::post_proc_sync() {
    DSP::IMPL::ORVA_DSP* engine_ptr = engine();
    if (!engine_ptr || !plugin_host) return;
    const int32_t latency = engine_ptr->latency();
    // Comparing with the host's own figure limits the notification to real changes, as this runs
    // on the audio thread.
    if (plugin_host->get_latency() == latency) return;
    notify_latency(latency);
}

int32_t ORVA::latency_for(double sample_rate) {
    int32_t total = 0;
    if (read_switch(param(grp_module, lim_on)))
        total += DSP::LIM_CORE::look_ahead_for(read_number(param(grp_limiter, lim_character)), sample_rate);
    if (read_switch(param(grp_module, hc_on))) {
        const PRM::Param& mode = param(grp_hc, filter_mode);
        // List index 1 selects minimum phase; a parameter that is not a list counts as linear
        // phase, which adds half the filter length.
        const bool min_phase = mode.type == PRM::Param::k_list && mode.cur.list_index == 1;
        total += DSP::IMPL::ORVA_DSP_CTX_HC_PLG::delay_for(read_fir_length(param(grp_hc, fir_size)), min_phase);
    }
    return total;
}

void ORVA::update_mix_prop() {
    DSP::IMPL::ORVA_DSP* dsp = engine();
    if (!dsp) return;
    DSP::IMPL::MIX_PARAM* mix = dsp->spare_block<DSP::k_grp_mix>();
    if (!mix) return;
    const float in_db = param(grp_mix, in_gain_db).get_plain_value();
    const float out_db = param(grp_mix, out_gain_db).get_plain_value();
    // Exponent form of dB to gain: -6 dB gives 2^-0.9966, about 0.501, and 0 dB gives exactly 1.
    const float in_gain = std::exp2(k_db_to_log2 * in_db);
    const float out_gain = std::exp2(k_db_to_log2 * out_db);
    // Takes the audio mutex, so the rate is fetched before the first store into the block.
    const double rate = sample_rate_now();
    DSP::store_shared(mix->in_gain, in_gain);
    DSP::store_shared(mix->out_gain, out_gain);
    DSP::store_shared(mix->sample_rate, rate);
    auto& log = dlog();
    if (log.is_enabled("MIX.PROP", 1)) {
        log.print(0, "ORVA::update_mix_prop()");
        log.print(1, "SAMPLE RATE = %g", rate);
        log.print(1, "IN  GAIN = %g dB (%g)", static_cast<double>(in_db), static_cast<double>(in_gain));
        log.print(1, "OUT GAIN = %g dB (%g)", static_cast<double>(out_db), static_cast<double>(out_gain));
    }
}

} // namespace QEV::CORE::IMPL
