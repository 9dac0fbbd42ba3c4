// The limiter nodes: the limiter settings into the spare limiter block with
// its "CONF" flag (a new configuration: character, transient, automatic
// envelope, on, sample rate) or its "PROP" flag (drive and channel link).
// Each node writes only its own fields; the spare block already holds the
// others from the last take-over.

#include "product/ORVA.h"

#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_LIM.h"
#include "foundation/Debug_Log.h"
#include "params/List_Index.h"

#include <cmath>

namespace QEV::CORE::IMPL {
namespace {

/// log2(10) / 20 in single precision: 2^(k * dB) = 10^(dB / 20).
constexpr float k_drive_db_to_log2 = 0.16609640419483185f;

} // namespace

float limiter_drive_factor(float drive_db) noexcept { return std::exp2(k_drive_db_to_log2 * drive_db); }

void ORVA::update_limiter_conf() {
    DSP::IMPL::ORVA_DSP* dsp = engine();
    if (!dsp) return;
    const double rate = sample_rate_now(); // before the spare write: it takes the audio mutex
    const bool on = read_switch(param(grp_module, lim_on));
    const double character = read_number(param(grp_limiter, lim_character));
    const double transient = read_number(param(grp_limiter, lim_transients));
    const bool auto_env = read_switch(param(grp_limiter, lim_auto_env));

    auto& log = dlog();
    if (log.is_enabled("LM.CONF", 1)) {
        log.print(0, "ORVA::update_limiter_conf()");
        log.print(1, "LM ON = %d", on ? 1 : 0);
        log.print(1, "SR = %g", rate);
        log.print(1, "LM CHAR = %g %%", character * 100.0);
        log.print(1, "LM TRANS = %g %%", transient * 100.0);
        log.print(1, "LM AUTO ENV = %d", auto_env ? 1 : 0);
    }

    // Closing the write builds the new limiter in the spare context and
    // hands it to the audio thread.
    DSP::IMPL::Spare_Write write(*dsp, DSP::k_grp_lim);
    auto* block = write.block<DSP::IMPL::LIM_PARAM>();
    if (!block) return;
    block->sample_rate = rate;
    block->on = on ? 1 : 0;
    block->character = character;
    block->transient = transient;
    block->auto_env = auto_env ? 1 : 0;
    write.raise(DSP::IMPL::ORVA_DSP_CTX_LIM::k_fn_conf);
}

void ORVA::update_limiter_prop() {
    DSP::IMPL::ORVA_DSP* dsp = engine();
    if (!dsp) return;
    const float drive_db = read_number(param(grp_limiter, lim_drive));
    const float drive = limiter_drive_factor(drive_db);
    const double link = read_number(param(grp_limiter, lim_ch_link));
    int32_t on = 0;
    {
        DSP::IMPL::Spare_Write write(*dsp, DSP::k_grp_lim);
        auto* block = write.block<DSP::IMPL::LIM_PARAM>();
        if (!block) return;
        block->drive = drive;
        block->link = link;
        on = block->on;
        write.raise(DSP::IMPL::ORVA_DSP_CTX_LIM::k_fn_prop);
    }
    auto& log = dlog();
    if (log.is_enabled("LM.PROP", 1)) {
        log.print(0, "ORVA::update_limiter_prop()");
        log.print(1, "LM ON = %d", on);
        log.print(1, "LM DRIVE = %g dB [%g]", static_cast<double>(drive_db), static_cast<double>(drive));
        log.print(1, "LM CHLINK = %g %%", link * 100.0);
    }
}

} // namespace QEV::CORE::IMPL
