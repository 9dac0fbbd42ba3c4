#pragma once
// The product core: the one `Core` of every deliverable. It fills the core's
// hooks (identity, preset kinds and file slots, parameters, parameter-change
// mapping, DSP engine and audio hooks) and implements the nineteen update
// operations of its update graph:
//
//   "HC"  XS -> HT/PP/SP/XS User Data [profile] -> MBE [set] -> FLT LEN ->
//         FLT DATA -> FLT DSP SYNC   (grid, profiles, curves, filter)
//   "LIM" CONF, PROP                 (limiter settings)
//   "CNV" FILE, PROP, TF [slot], DSP SYNC (convolution slots)
//   "MIX" MIX                        (gains)
//   "UI"  DATA/MBE/CNV DISPLAY       (display refresh, only with a UI)
//
// A parameter change marks functions (`mark_param_updates`); timer 0 runs
// the marked ones in function order while the engine is idle. The "HC"
// functions keep their curves on the 32 planes of `MB_XS` (XS_Plane in
// HC_Target.h) and hand the targets to the engine's filter designer; the
// nodes that feed a processing context write its spare block through
// `DSP::IMPL::Spare_Write`.
//
// Life cycle: construct -> init_path -> init -> post_init -> running ->
// delete. The destructor closes the core (timers stopped and joined, engine
// released) before any member of this class goes.
//
// Threads: the update operations and the members they write belong to timer
// 0's thread (and, before the timer starts, to the thread running
// `post_init`). `mark_param_updates`, `mark_all_updates`, `set_file_slot`
// and `update_dsp_buf_size` run on whichever thread changed something; they
// only mark update functions or set parameters. `post_proc_sync` runs on the
// audio thread.
//
// The source files split the class by job: ORVA.cpp (object, graph, file
// slots), ORVA_Info.cpp (identity, preset kinds, file slots), ORVA_Marks.cpp
// (parameter-change mapping), ORVA_Audio.cpp (engine, block size, latency,
// mix), ORVA_Grid.cpp (grid and reference), ORVA_Profiles.cpp (profiles),
// ORVA_Filter.cpp (multiband curves and the correction filter),
// ORVA_Convo.cpp, ORVA_Limiter.cpp and ORVA_Commands.cpp (convolution
// slots, limiter, commands and display refresh).

#include "core/Core.h"
#include "dsplib/raw_mbuf.h"
#include "engine/Audio_File.h"
#include "engine/DSP_Params.h"
#include "params/ORVA_Params.h"
#include "params/ORVA_Update_Procs.h"
#include "product/HC_Target.h"
#include "product/Hearing_Data.h"
#include "product/MBE_Band_Set.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace QEV::DSP::IMPL {
class ORVA_DSP;
class ORVA_DSP_CTX_CNV_PLG;
class ORVA_DSP_CTX_HC_PLG;
}

namespace QEV::CORE::IMPL {

class ORVA : public Core, public I_ORVA_Update_Ops {
public:
    /// The frequency grid: 8193 points from 0 to 20000 Hz.
    static constexpr int32_t k_xs_len_td = 16384;
    static constexpr int32_t k_xs_len_fd = k_xs_len_td / 2 + 1;
    static constexpr float k_xs_max_fq = 20000.0f;
    static constexpr float k_xs_fq_step = k_xs_max_fq / static_cast<float>(k_xs_len_td / 2);
    /// Level in dB to a linear factor: 2^(k_db_to_log2 * dB) = 10^(dB / 20).
    static constexpr float k_db_to_log2 = 0.1660964f;
    /// Fall-back profile below a profile slot's root folder.
    static constexpr const char* k_default_profile = "/Factory/Default/h_default.csv";

    explicit ORVA(Deliverable deliverable = {});
    /// Closes the core first (timer 0 stopped and joined, the engine
    /// released), then releases the members.
    ~ORVA() override;

    // ---- core hooks ------------------------------------------------------
    void impl_init_info() override;
    void impl_init_param() override;
    void impl_init_file_types() override;
    /// Marks every function of "HC", "CNV", "LIM", "MIX" and "UI". [any-thread]
    void mark_all_updates() override;
    void on_audio_config() override;
    /// The base block size for a host block: 64 below 128, the largest power
    /// of two not above it up to 4096, 0 above 4096.
    int32_t get_dsp_buf_size_for_mode(int32_t mode, int32_t host_block_size) override;
    /// Stores the new base block size and marks "FLT DSP SYNC" and "DSP
    /// SYNC", which timer 0 runs with it.
    /// [main-thread, timer-thread & update side & core audio mutex]
    void update_dsp_buf_size(int32_t mode, int32_t host_block_size) override;
    /// Publishes the engine's latency (limiter look-ahead plus the linear-
    /// phase correction delay) to a plug-in host when it changed; the host
    /// adapter reports it from its main thread. [audio-thread & core audio mutex]
    void post_proc_sync() override;
    /// The delay the engine adds once it runs the current parameters at
    /// `sample_rate`: the limiter's look-ahead while it is on, plus the
    /// correction filter's delay while the correction is on (N/2 in linear
    /// phase, 0 in minimum phase). Computed from the parameters alone, so a
    /// plug-in host can be told before any filter is designed. [main-thread]
    int32_t latency_for(double sample_rate);
    /// Slots 0, 1: the profile files; 2..5: the convolution files. Always true.
    bool set_file_slot(int32_t slot) override;
    /// Flat index of the location parameter of a file slot; -1 outside 0..5.
    int32_t get_file_slot_param(int32_t slot) override;
    /// A new `ORVA_DSP`, owned by the core.
    DSP::I_DSP* create_dsp() override;
    void mark_param_updates(int32_t index, int32_t source) override;
    int32_t impl_process_cmd(const Str_List& args) override;

    // ---- update operations ("HC") ----------------------------------------
    void update_xs_buffer() override;
    void load_user_profile(int profile) override;
    void process_user_profile(int profile) override;
    void make_user_sub_profile(int profile) override;
    void interpolate_user_data(int profile) override;
    void update_mbe(int set) override;
    void update_fir_len() override;
    void update_hc_flt_data() override;
    void update_hc_flt_dsp_sync() override;
    // ---- update operations ("LIM", "CNV", "MIX", "UI") --------------------
    void update_limiter_conf() override;
    void update_limiter_prop() override;
    void update_convo_file(int slot) override;
    void update_convo_dsp_prop(int slot) override;
    void update_convo_tf_prop(int slot) override;
    void update_convo_dsp_sync() override;
    void update_mix_prop() override;
    void update_ui_data_display(int display) override;
    void update_ui_mbe_display(int set) override;
    void update_ui_cnv_display(int slot) override;

    // ---- file slots ------------------------------------------------------
    /// Takes the file the browser chose for profile slot 0 or 1 into its
    /// location parameter and processes the change; a new location is one
    /// undo step. A newly chosen file the loader would refuse, or one that
    /// gives no point at a test frequency, is not taken: the location and
    /// the profile stay, and the info text says what was wrong with the
    /// file. [main-thread]
    void set_user_profile_file(int32_t slot);
    /// Sets the location parameter of convolution slot 0..3 from its file
    /// slot and processes the change (the convolution nodes load it); an
    /// empty file choice changes nothing, a new location is one undo step.
    /// A newly chosen file that cannot be used is not taken: the location
    /// and the slot's response stay, and the slot's property text says why.
    /// The file read for the check is handed to "FILE", which takes it
    /// instead of reading it again. [main-thread]
    void set_convo_file(int32_t slot);

    // ---- start-up loaders --------------------------------------------------
    /// Reads the sub-profile list from the resource folder; false (list as it
    /// was, an error line) when the file does not load.
    bool load_sub_profiles();
    /// Reads the reference curve; on failure an error line and an empty curve.
    void load_ref_data();
    /// The factory data changed under the running core: the reference curve
    /// is read again and every update function marked.
    /// [main-thread & parameter lock]
    void on_factory_data_changed() override;

    // ---- state the update operations keep [timer-thread] ------------------
    /// The engine, null before `init` and after `close`.
    DSP::IMPL::ORVA_DSP* engine() const noexcept;
    /// The filter designer (group "HC_PLG") and the convolution designer
    /// (group "CNV_PLG"). Each group holds one context, so its spare and
    /// running context are this one object. The update operations write
    /// them, and they publish what the product displays draw: the correction
    /// filter's response in dB and its bin frequencies, each convolution
    /// slot's length, state and spectrum (`k_buf_ui`). Null without an engine
    /// (before `init`, after `close`) or when the group holds a context of
    /// another type (test engines). Owned by the engine; read and write them
    /// only on timer 0's thread, which runs the update operations.
    /// [timer-thread]
    DSP::IMPL::ORVA_DSP_CTX_HC_PLG* hc_designer() const noexcept;
    DSP::IMPL::ORVA_DSP_CTX_CNV_PLG* cnv_designer() const noexcept;
    /// The parameter at group indices of the product table.
    PRM::Param& param(int32_t group, int32_t i, int32_t j = -1, int32_t k = -1);
    /// Plane `k` of the grid buffer (8193 floats), null before "XS" ran. The
    /// grid plane (`xs_grid`) is one table of the process that every
    /// instance reads: it is never written.
    float* xs_plane(int32_t k) const noexcept;
    /// The core's sample rate, read under the core audio mutex (never call it
    /// inside a spare write).
    double sample_rate_now();
    int32_t base_block_size() const noexcept { return base_block_size_.load(std::memory_order_acquire); }
    int32_t fir_len() const noexcept { return fir_len_; }
    int32_t fd_len() const noexcept { return fd_len_; }
    const Ref_Curve& ref_curve() const noexcept { return ref_; }
    const std::vector<Sub_Profile>& sub_profiles() const noexcept { return sub_profiles_; }

    /// Grid constants, 0 until "XS" first ran.
    int32_t xs_len_td = 0;
    int32_t xs_len_fd = 0;
    float xs_max_fq = 0.0f;
    float xs_fq_step = 0.0f;
    /// The frequency-grid planes (XS_Plane), 32 blocks of 8193 floats; the
    /// grid plane's block is the process's shared one (`xs_plane`).
    vbuf::raw_mbuf MB_XS{k_xs_plane_count};
    /// Profile points [profile][ear] as read, and without outliers.
    std::vector<FM_ITEM> ht_data[2][2];
    std::vector<FM_ITEM> pp_data[2][2];
    /// The points the sub-profile keeps, [profile][ear].
    std::vector<float> sp_fq[2][2];
    std::vector<float> sp_mag[2][2];
    /// Ranges of the kept points and where the reference starts, [profile][ear].
    float usr_fq_min[2][2] = {};
    float usr_fq_max[2][2] = {};
    float usr_mag_min[2][2] = {};
    float usr_mag_max[2][2] = {};
    uint32_t ref_min_usr_idx[2][2] = {};
    float ref_min_usr_mag[2][2] = {};
    float ref_adj_mag_min[2][2] = {};
    float ref_adj_mag_max[2][2] = {};
    /// The last file read for each convolution slot ("FILE"): its channels at
    /// the file's rate; the default state (one empty channel) when none.
    DSP::Audio_File cnv_wav[k_convo_slot_count];
    /// The slot's response at the engine rate, one vector per file channel
    /// (at most four); empty when the slot has no file.
    std::vector<float> cnv_ir[k_convo_slot_count][DSP::k_cnv_max_channels];

private:
    /// Marks one function entry / every entry of a function. [any-thread]
    void mark(int32_t proc, int32_t fn, int32_t entry = 0);
    void mark_fn(int32_t proc, int32_t fn);
    /// "FLT LEN", "FLT DATA", "FLT DSP SYNC" and every "DATA DISPLAY".
    void mark_filter_chain();
    /// The info text of a profile location; `parts` as split.
    sz::string profile_info_text(int32_t slot, const Str_List& parts);
    void set_profile_info(int32_t slot, const sz::string& text);
    /// False, with `why` in the user's words, when the profile file of
    /// location `loc` would be refused by the loader or gives no point at a
    /// test frequency ("no data", "no usable data"). [main-thread]
    bool profile_file_reads(int32_t slot, const sz::string& loc, std::string& why);
    /// Keeps the slot's location and profile and puts why the chosen file
    /// `loc` was refused into its info text. [main-thread]
    void refuse_profile_choice(int32_t slot, const sz::string& loc, const std::string& why);
    /// True once "XS" has allocated every plane.
    bool grid_ready() const noexcept;
    /// The root folder of file slot `slot`.
    const sz::string& slot_root(int32_t slot) const;
    /// Sets a convolution slot's info or property text and refreshes its views.
    void set_convo_text(int32_t slot, int32_t field, const sz::string& text);
    /// Empties a slot's response and reader.
    void clear_convo_data(int32_t slot);
    /// Keeps the slot's location and response and puts why the chosen file
    /// `name` was refused into its property text. [main-thread]
    void refuse_convo_choice(int32_t slot, const sz::string& name, const sz::string& why);

    /// A file chosen for a convolution slot, read when it was checked and
    /// held for the slot's next "FILE" run, which takes it when the path and
    /// the engine rate still match (and drops it in any case).
    /// [main-thread, timer-thread & parameter lock]
    struct Chosen_IR {
        bool held = false;
        std::string path;
        double rate = 0.0;
        DSP::Audio_File wav;
        std::vector<float> ir[DSP::k_cnv_max_channels];
        int32_t file_frames = 0;
        int32_t frames = 0;
    };
    Chosen_IR chosen_ir_[k_convo_slot_count];

    Ref_Curve ref_;
    /// Info text of each profile as its last load left it (before the
    /// sub-profile step's note).
    sz::string profile_info_[2];
    /// The points the outlier rule left out of each profile, for its info
    /// text ("" when none). [timer-thread]
    std::string outlier_note_[2];
    std::vector<Sub_Profile> sub_profiles_;
    int32_t fir_len_ = 0;
    int32_t fd_len_ = 0;
    std::atomic<int32_t> base_block_size_{0};
    /// The bands each EQ set's weight plane was evaluated from since the
    /// grid's last run, and that plane (null: none): a set whose bands equal
    /// another's takes a copy of that plane. [main-thread, timer-thread & parameter lock]
    std::array<MBE_Band_Set, k_eq_set_count> mbe_evaluated_;
    std::array<const float*, k_eq_set_count> mbe_evaluated_plane_{};
};

/// The base block size rule of `get_dsp_buf_size_for_mode`.
int32_t base_block_size_for(int32_t host_block_size) noexcept;

/// The processing block of the hearing-correction convolver: max(64,
/// min(base block, FIR length / 4)).
int32_t hc_block_size_for(int32_t base_block, int32_t fir_len) noexcept;

/// The block (and head) length of a slot's convolvers for a response of
/// `len` samples: half the power of two at or above len / 4, at most the
/// base block, and 64 when that is below 65 (also for len 0).
int32_t cnv_block_size_for(int32_t base_block, int32_t len) noexcept;

/// The limiter's drive factor for a drive in dB, in single precision:
/// 10^(dB / 20), exactly 1 at 0 dB.
float limiter_drive_factor(float drive_db) noexcept;

/// True when a location read from a parameter stays below its root folder:
/// not absolute, no ".." piece, no backslash or NUL.
bool location_stays_inside(std::string_view location) noexcept;

} // namespace QEV::CORE::IMPL
