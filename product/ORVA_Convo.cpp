// The convolution slot nodes of the "CNV" procedure: loading a slot's
// impulse-response file ("FILE"), the slot settings ("PROP"), its transforms
// ("TF") and the hand-over to the convolution processing context ("DSP
// SYNC"). Within one pass they run in that order, so a new file reaches the
// audio after "FILE", "TF" and "DSP SYNC".
//
// A slot's response lives in four places, each written by one node: the
// file's samples (`cnv_wav`) and the channels at the engine rate (`cnv_ir`)
// by "FILE", the designer's source and published copies by "TF" (through
// the designer's "LEN" and "DATA"), and the processing context's convolvers,
// prepared when "DSP SYNC" closes its spare write and switched in by the
// audio thread at its next block.
//
// A file that cannot be used (outside the impulse-response folder, missing,
// broken, cut short, without samples, with 0 or more than four channels, a
// sample rate the engine cannot take, or longer than a slot holds) is never
// taken when it is chosen in the browser: the slot keeps its location and
// its response, and its property text says why the chosen file was not
// loaded. A location that arrives otherwise (a preset, the state, a host)
// whose file cannot be used leaves the slot empty with a property text that
// says why. Nothing is thrown.

#include "product/ORVA.h"

#include "engine/CNV_IR_File.h"
#include "engine/ORVA_DSP.h"
#include "engine/ORVA_DSP_CTX_CNV_PLG.h"
#include "engine/ORVA_DSP_CTX_CNV_PROC.h"
#include "foundation/Debug_Log.h"
#include "foundation/Text.h"
#include "params/List_Index.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace QEV::CORE::IMPL {
namespace {

bool valid_slot(int slot) { return slot >= 0 && slot < k_convo_slot_count; }

int64_t pow2_ceil(int64_t n) {
    int64_t p = 1;
    while (p < n) p *= 2;
    return p;
}

} // namespace

int32_t cnv_block_size_for(int32_t base_block, int32_t len) noexcept {
    if (len <= 0) return 64;
    const int32_t q = len / 4;
    const int32_t h = q > 0 ? static_cast<int32_t>(pow2_ceil(q) / 2) : 0;
    const int32_t b = std::min(h, base_block);
    return b < 65 ? 64 : b;
}

void ORVA::set_convo_text(int32_t slot, int32_t field, const sz::string& text) {
    const int32_t index = params().calc_index(2, grp_convo_st, slot, field);
    if (index < 0) return;
    params().at(static_cast<uint32_t>(index)).set_str_val(text);
    if (UI::I_UI_Wnd* wnd = ui_wnd()) wnd->update_param_views(index);
}

void ORVA::clear_convo_data(int32_t slot) {
    cnv_wav[slot].clear();
    for (auto& ch : cnv_ir[slot]) std::vector<float>().swap(ch);
}

void ORVA::set_convo_file(int32_t slot) {
    if (!valid_slot(slot)) return;
    const FS_TYPE& f = file_slots_[static_cast<std::size_t>(slot + 2)];
    const sz::string loc = f.get_loc(2);
    auto& log = dlog();
    const bool logging = log.is_enabled("CNV.SET.FILE", 1);
    if (logging) {
        log.print(0, "ORVA::set_convo_file(%d)", slot);
        log.print(1, "fpath = [%s]", f.get_path().c_str());
        log.print(1, "floc  = [%s]", loc.c_str());
    }
    if (f.file.empty()) {
        if (logging) log.print_error(1, "<empty file name>");
        return;
    }
    const int32_t index = params().calc_index(2, grp_convo_st, slot, cnv_file_loc);
    if (index < 0) return;
    PRM::Param& loc_param = params().at(static_cast<uint32_t>(index));
    // A newly chosen file is read before it replaces the slot's response
    // (the same location coming back from the parameter is no new choice;
    // the empty slot's name reads nothing).
    if (!same_location(as_view(loc_param.get_text_value()), as_view(loc))) {
        const bool is_default = f.bank == f.default_bank && f.folder == f.default_folder && f.file == f.default_file;
        if (!is_default) {
            Chosen_IR chosen;
            sz::string name = f.file;
            sz::string why;
            if (!DSP::ir_file_path(as_view(f.root), as_view(loc), chosen.path)) {
                why = "the location is outside the impulse-response folder";
            } else {
                name = sz::string(std::string_view(chosen.path).substr(chosen.path.rfind('/') + 1));
                chosen.rate = sample_rate_now();
                const DSP::IR_File_Read read = DSP::read_ir_file(chosen.path, chosen.rate, chosen.wav, chosen.ir);
                if (read.status != DSP::Audio_File::k_ok)
                    why = read.why.empty() ? sz::string("the sound file could not be read") : read.why;
                chosen.file_frames = read.file_frames;
                chosen.frames = read.frames;
            }
            if (!why.empty()) {
                refuse_convo_choice(slot, name, why);
                return;
            }
            chosen.held = true;
            chosen_ir_[slot] = std::move(chosen);
        }
        // The undo step holds the settings before the choice.
        push_undo(-1);
    }
    loc_param.set_str_val(loc);
    flush_param_changes(index, k_src_core);
}

void ORVA::refuse_convo_choice(int32_t slot, const sz::string& name, const sz::string& why) {
    dlog().print_tag("core", 0, "error: convolution slot %d: chosen file [%s] not loaded, slot kept: %s", slot + 1,
                     name.c_str(), why.c_str());
    // The update procedures write the slot texts under the parameter lock.
    // The cause comes first: a narrow box shows the start of the text.
    const std::lock_guard params_lock(param_mutex());
    set_convo_text(slot, cnv_file_prop_info,
                   format_str("[%s: chosen file %s not loaded; the slot stays as it was]", why.c_str(), name.c_str()));
}

void ORVA::update_convo_file(int slot) {
    if (!valid_slot(slot)) return;
    // A file read when it was chosen is taken below or freed on return.
    Chosen_IR chosen = std::move(chosen_ir_[slot]);
    chosen_ir_[slot] = Chosen_IR{};
    update_fs_cm_loc(slot + 2);
    auto& log = dlog();
    const bool logging = log.is_enabled("CNV.LOAD.FILE", 1);
    if (logging) log.print(0, "update_convo_file(%d)", slot);
    const double rate = sample_rate_now();

    DSP::IMPL::ORVA_DSP_CTX_CNV_PLG* designer = cnv_designer();
    DSP::IMPL::CNV_PLG_SLOT scratch_slot;
    DSP::IMPL::CNV_PLG_SLOT& sl = designer ? designer->param.slot[slot] : scratch_slot;
    if (designer) designer->param.sample_rate = rate;
    sl.len = 0;
    sl.on = 0;
    sl.sr = static_cast<float>(rate);
    sl.fd_n = 0;

    const FS_TYPE& f = file_slots_[static_cast<std::size_t>(slot + 2)];
    const sz::string loc = param(grp_convo_st, slot, cnv_file_loc).get_text_value();
    Str_List parts;
    split_trim(parts, as_view(loc), cs_slash, cs_whitespace);
    const bool is_default = parts.size() >= 3 && parts[0] == f.default_bank && parts[1] == f.default_folder &&
                            parts[2] == f.default_file;
    set_convo_text(slot, cnv_file_prop_info, sz::string("[no file loaded]"));

    if (is_default) {
        sl.nch_f = 0;
        clear_convo_data(slot);
        set_convo_text(slot, cnv_file_info, sz::string("[default empty file]"));
        if (logging) log.print(1, "default file = empty");
        return;
    }

    // The file name shown: the third part, else the last one there is.
    const sz::string name = parts.size() >= 3 ? parts[2] : (parts.empty() ? sz::string("<empty location>") : parts.back());
    set_convo_text(slot, cnv_file_info, name);
    std::string path;
    if (!DSP::ir_file_path(as_view(f.root), as_view(loc), path)) {
        clear_convo_data(slot);
        set_convo_text(slot, cnv_file_prop_info, sz::string("[not loaded: the location is outside the impulse-response folder]"));
        log.print_error(0, "error: convolution slot %d: location [%s] refused", slot + 1, loc.c_str());
        return;
    }
    if (logging) {
        log.print(1, "[%s]", loc.c_str());
        log.print(1, "[%s]", path.c_str());
        log.print(1, "[%s]", name.c_str());
    }

    DSP::IR_File_Read read;
    if (chosen.held && chosen.path == path && chosen.rate == rate) {
        cnv_wav[slot] = std::move(chosen.wav);
        for (int32_t c = 0; c < DSP::k_cnv_max_channels; ++c) cnv_ir[slot][c] = std::move(chosen.ir[c]);
        read.file_frames = chosen.file_frames;
        read.frames = chosen.frames;
    } else {
        read = DSP::read_ir_file(path, rate, cnv_wav[slot], cnv_ir[slot]);
    }
    if (read.status != DSP::Audio_File::k_ok) {
        if (logging) log.print_error(0, "Failed to load file: %s (%s)", path.c_str(), read.why.c_str());
        clear_convo_data(slot);
        set_convo_text(slot, cnv_file_prop_info, DSP::ir_error_text(read));
        return;
    }
    const DSP::Audio_File& file = cnv_wav[slot];
    if (logging) {
        log.print(1, "(FILE) NCH = %d LEN = %d SR = %g", file.num_channels(), read.file_frames,
                  static_cast<double>(file.sample_rate));
        for (int32_t c = 0; c < file.num_channels(); ++c)
            for (int32_t i = 0; i < 10 && i < read.file_frames && i < read.frames; ++i)
                log.print(2, "RS[%d][%d] [%g, %g]", c, i, static_cast<double>(file.samples[c][i]),
                          static_cast<double>(cnv_ir[slot][c][i]));
    }
    sl.len = read.frames;
    sl.nch_f = file.num_channels();
    const sz::string prop = DSP::ir_property_text(file, rate);
    set_convo_text(slot, cnv_file_prop_info, prop);
    if (logging) log.print(1, "[%s]", prop.c_str());
}

void ORVA::update_convo_dsp_prop(int slot) {
    if (!valid_slot(slot)) return;
    const double rate = sample_rate_now();
    const bool G = read_switch(param(grp_module, cnv_glob_on));
    const bool S = read_switch(param(grp_convo_slot, slot, cnv_on));
    const bool T0 = read_switch(param(grp_convo_slot, slot, cnv_tf0_on));
    const bool T1 = read_switch(param(grp_convo_slot, slot, cnv_tf1_on));
    const float M = param(grp_convo_slot, slot, cnv_mix).get_plain_value();
    DSP::IMPL::ORVA_DSP_CTX_CNV_PLG* designer = cnv_designer();
    if (!designer) return;
    designer->param.sample_rate = rate;
    designer->param.glob_on = G ? 1 : 0;
    DSP::IMPL::CNV_PLG_SLOT& sl = designer->param.slot[slot];
    sl.on = S && G && sl.len > 0 ? 1 : 0;
    sl.tf_on[0] = T0 ? 1 : 0;
    sl.tf_on[1] = T1 ? 1 : 0;
    sl.mix = M;
    auto& log = dlog();
    if (log.is_enabled("CNV.DSP.PROP", 1)) {
        log.print(0, "update_convo_dsp_prop(%d)", slot);
        log.print(1, "ON: GLOBAL = %d, (SLOT) = %d", G ? 1 : 0, S ? 1 : 0);
        log.print(1, "ON: TF0 = %d, TF1 = %d", T0 ? 1 : 0, T1 ? 1 : 0);
        log.print(1, "LEN = %d", sl.len);
        log.print(1, "MIX = %g", static_cast<double>(M));
        log.print(1, "DSP(ON) = %d", sl.on && M > 0.0f ? 1 : 0);
    }
    if (sl.on) designer->upd.call_fn(DSP::IMPL::ORVA_DSP_CTX_CNV_PLG::k_fn_len, slot, 0);
}

void ORVA::update_convo_tf_prop(int slot) {
    if (!valid_slot(slot)) return;
    const double rate = sample_rate_now();
    const int32_t K[2] = {read_transform_type(param(grp_convo_slot, slot, cnv_tf0)),
                          read_transform_type(param(grp_convo_slot, slot, cnv_tf1))};
    const bool T[2] = {read_switch(param(grp_convo_slot, slot, cnv_tf0_on)), read_switch(param(grp_convo_slot, slot, cnv_tf1_on))};
    DSP::IMPL::ORVA_DSP_CTX_CNV_PLG* designer = cnv_designer();
    if (!designer) return;
    DSP::IMPL::CNV_PLG_SLOT& sl = designer->param.slot[slot];
    for (int t = 0; t < 2; ++t) {
        sl.tf_on[t] = T[t] ? 1 : 0;
        const int32_t group = t == 0 ? grp_convo_fx0 : grp_convo_fx1;
        for (int32_t i = 0; i < 8; ++i) sl.p[t][i] = param(group, slot, K[t], i).get_plain_value();
    }
    const auto& ir = cnv_ir[slot];
    const int32_t nch_f = std::min(cnv_wav[slot].num_channels(), DSP::k_cnv_max_channels);
    const auto len_f = static_cast<int32_t>(ir[0].size());
    const int32_t len_a = len_f > 0 ? static_cast<int32_t>(pow2_ceil(len_f)) : 0;
    const bool plain = !T[0] && !T[1];
    const int32_t len = !plain && len_f > 0 ? len_a : len_f;
    const int32_t nch = nch_f == 1 ? 2 : nch_f;

    auto& log = dlog();
    if (log.is_enabled("CNV.TF.PROP", 1)) {
        log.print(0, "update_convo_tf_prop(%d)", slot);
        for (int t = 0; t < 2; ++t) {
            const float* p = sl.p[t];
            log.print(1, "TF%d = %d [%s]", t, K[t], T[t] ? "ON" : "OFF");
            log.print(2, "P(1-4) = [%g, %g, %g, %g]", p[0], p[1], p[2], p[3]);
            log.print(2, "P(4-8) = [%g, %g, %g, %g]", p[4], p[5], p[6], p[7]);
        }
        log.print(1, "plain = %d", plain ? 1 : 0);
        log.print(1, "NCH_F = %d, NCH_CNV = %d", nch_f, nch);
        log.print(1, "LEN_F = %d, LEN_A = %d, LEN = %d", len_f, len_a, len);
    }

    sl.nch_f = nch_f;
    sl.nch = nch;
    sl.len = len;
    sl.sr = static_cast<float>(rate);
    designer->upd.call_fn(DSP::IMPL::ORVA_DSP_CTX_CNV_PLG::k_fn_len, slot, 0);
    if (nch > 0 && len > 0) {
        for (int32_t c = 0; c < nch; ++c) {
            float* dst = designer->get_buf(DSP::IMPL::ORVA_DSP_CTX_CNV_PLG::k_buf_ir_s, slot, c);
            if (!dst) continue; // no storage: "DATA" refuses the slot
            const std::vector<float>& src = ir[static_cast<std::size_t>(c < nch_f ? c : 0)];
            const std::size_t n = std::min(src.size(), static_cast<std::size_t>(len));
            std::copy(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n), dst);
            std::fill(dst + n, dst + len, 0.0f);
        }
    }
    sl.tf[0] = static_cast<uint32_t>(K[0]);
    sl.tf[1] = static_cast<uint32_t>(K[1]);
    designer->upd.call_fn(DSP::IMPL::ORVA_DSP_CTX_CNV_PLG::k_fn_data, slot, 0);
}

void ORVA::update_convo_dsp_sync() {
    DSP::IMPL::ORVA_DSP* dsp = engine();
    DSP::IMPL::ORVA_DSP_CTX_CNV_PLG* designer = cnv_designer();
    if (!dsp || !designer) return;
    const double rate = sample_rate_now(); // before the spare write: it takes the audio mutex
    const int32_t b0 = base_block_size();
    const DSP::IMPL::CNV_PLG_PARAM& plg = designer->param;
    auto& log = dlog();
    const bool logging = log.is_enabled("CNV.DSP.SYNC", 1);
    if (logging) {
        log.print(0, "ORVA::update_convo_dsp_sync()");
        log.print(1, "ON = %s", plg.glob_on ? "[X]" : "[ ]");
        log.print(1, "BASE BLK SIZE = %d", b0);
    }
    // Closing the write prepares the spare context's convolvers from the
    // designer's published responses and hands them to the audio thread.
    DSP::IMPL::Spare_Write write(*dsp, DSP::k_grp_cnv_proc);
    auto* block = write.block<DSP::IMPL::CNV_PROC_PARAM>();
    if (!block) return;
    block->sample_rate = rate;
    block->glob_on = plg.glob_on;
    for (int32_t s = 0; s < DSP::k_cnv_slots; ++s) {
        const DSP::IMPL::CNV_PLG_SLOT& from = plg.slot[s];
        DSP::IMPL::CNV_PROC_SLOT& to = block->slot[s];
        to.on = from.on;
        to.len = from.len;
        to.mix = from.mix;
        to.nch = from.nch;
        to.block_size = cnv_block_size_for(b0, from.len);
        if (logging && from.on && from.len > 0) {
            const int32_t q = from.len / 4;
            log.print(1, "CNV[%d]", s);
            log.print(2, "MAX BLK SIZE = %d", q > 0 ? static_cast<int32_t>(pow2_ceil(q) / 2) : 0);
            log.print(2, "BLK SIZE = %d", to.block_size);
        }
    }
    write.raise(DSP::IMPL::ORVA_DSP_CTX_CNV_PROC::k_fn_sync);
}

} // namespace QEV::CORE::IMPL
