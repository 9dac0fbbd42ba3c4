/*
 * Starts a product core on temporary folders and lets a test drive it from the test's own thread.
 * Construction writes the skin, runs the test's hook, starts the core, stops its update timer and
 * settles it. The edit helpers share one path: find the parameter, write it, then flush it by flat
 * index as a UI change. Update procedures marked by such a flush wait for settle(), which
 * choose_file calls itself and the other edit helpers leave to the test.
 */
#include "product/Product_Fixture.h"

#include "core/Core_Startup.h"

#include <cmath>
#include <gtest/gtest.h>

namespace producttest {

Started_ORVA::Started_ORVA(double rate, const std::function<void(Started_ORVA&)>& before_start) {
    coretest::write_skin(dir);
    // The hook runs before the core exists, so files it writes or breaks are what the start reads.
    // An empty function is skipped.
    if (before_start) before_start(*this);
    core = std::make_unique<ORVA>();
    // Googletest allows one stdout capture at a time, so a fixture can't be built or destroyed
    // while a test holds its own.
    testing::internal::CaptureStdout();
    Start_Hooks hooks;
    hooks.start_sample_rate = rate;
    // A start that ends early (a test that broke the skin) is that test's
    // to check.
    (void)start_core(*core, hooks);
    core->timers().stop_timer(Core::k_timer_update);
    settle();
    testing::internal::GetCapturedStdout();
}

Started_ORVA::~Started_ORVA() {
    testing::internal::CaptureStdout();
    // Reset by hand, because the members are destroyed after this body, when the capture has
    // already ended.
    core.reset();
    testing::internal::GetCapturedStdout();
}

void Started_ORVA::settle() {
    // A pass can leave procedures marked, hence the repeat. Ten passes bound the loop, and it
    // returns quietly even if something is still pending. Only DSP procedures are waited for.
    for (int pass = 0; pass < 10; ++pass) {
        core->run_update_procs();
        bool pending = false;
        for (std::size_t p = 0; p < core->upd_proc_count(); ++p)
            if (core->upd_proc(p).kind == UPD_PROC::k_kind_dsp && core->upd_proc(p).has_pending()) pending = true;
        if (!pending) return;
    }
}

void Started_ORVA::write_profile(const std::string& loc, const std::string& text) const {
    testsupport::Temp_Dir::write_abs(profile_dir() + "/" + loc + ".csv", text);
}

void Started_ORVA::set_text(int32_t group, int32_t i, int32_t j, const std::string& text) {
    Param& prm = p(group, i, j);
    prm.set_str_val(sz::string(text));
    core->flush_param_changes(prm.flat_index, k_src_ui);
}

void Started_ORVA::select(int32_t group, int32_t i, int32_t index, int32_t j) {
    Param& prm = p(group, i, j);
    prm.set_index(index);
    core->flush_param_changes(prm.flat_index, k_src_ui);
}

bool Started_ORVA::choose_file(int32_t kind, const std::string& bank, const std::string& folder,
                               const std::string& file) {
    core->set_fs_type(1, kind);
    const struct {
        UI_SH_FS col;
        const std::string& name;
    } steps[] = {{fs_bank, bank}, {fs_folder, folder}, {fs_file, file}};
    // Each choice is flushed before the next lookup, so find_item searches the list as the
    // previous choice left it. A missing name returns at once, with earlier choices kept and
    // nothing settled.
    for (const auto& st : steps) {
        Param& list = *core->core_param_ptr(grp_ui_sh_fs, 1, st.col);
        const int32_t i = list.find_item(st.name);
        if (i < 0) return false;
        list.set_index(i);
        list.changed = 1; // the chosen one is chosen again
        core->flush_param_changes(list.flat_index, k_src_ui);
    }
    settle();
    return true;
}

std::vector<std::string> Started_ORVA::listed_files() {
    const Param& list = *core->core_param_ptr(grp_ui_sh_fs, 1, fs_file);
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.get_item_count(); ++i) names.emplace_back(as_view(list.get_item_text(i, -1)));
    return names;
}

void Started_ORVA::set_value(int32_t group, int32_t i, float value, int32_t j, int32_t k) {
    Param& prm = p(group, i, j, k);
    prm.set_value(value);
    core->flush_param_changes(prm.flat_index, k_src_ui);
}

void Started_ORVA::process(const std::vector<float>& in_l, const std::vector<float>& in_r, std::vector<float>& out_l,
                           std::vector<float>& out_r, int32_t block) {
    // The left length sets the frame count, so in_r must be at least as long, and block must be
    // positive for the loop to advance. 1000 frames in blocks of 256 run as 256, 256, 256 and 232.
    const auto n = static_cast<int32_t>(in_l.size());
    out_l.assign(in_l.size(), 0.0f);
    out_r.assign(in_r.size(), 0.0f);
    for (int32_t done = 0; done < n; done += block) {
        const int32_t m = std::min(block, n - done);
        const float* in[2] = {in_l.data() + done, in_r.data() + done};
        float* out[2] = {out_l.data() + done, out_r.data() + done};
        core->audio_proc(in, out, m);
    }
}

// The sign is dropped and the floor keeps log10 finite: 0.1 gives -20 dB, and 0 gives -600 dB
// instead of minus infinity.
double db(double x) { return 20.0 * std::log10(std::max(std::fabs(x), 1e-30)); }

} // namespace producttest
