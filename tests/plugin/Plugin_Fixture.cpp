/*
 * Starts a plug-in instance on temporary folders, feeds it audio and reads its state back for the
 * tests. The constructor stops the update timer, so a test calls settle after changing parameters
 * and then run, which sends the blocks through the updated engine. Starting, closing and reading
 * the state each capture standard output; gtest allows one capture at a time, so a test must not
 * hold its own across them.
 */
#include "plugin/Plugin_Fixture.h"

#include <cmath>
#include <vector>

namespace plugintest {

Started_Plugin::Started_Plugin(bool with_skin) : env(with_skin) {
    testing::internal::CaptureStdout();
    plugin = QEV::PLUG::Plugin_Instance::create(QEV::CORE::k_host_vst3);
    // Tests drive the update procedures themselves (`settle`).
    if (plugin) plugin->core().timers().stop_timer(QEV::CORE::Core::k_timer_update);
    testing::internal::GetCapturedStdout();
}

Started_Plugin::~Started_Plugin() {
    testing::internal::CaptureStdout();
    // Closed here, inside the capture and while the temporary folders of env still exist.
    plugin.reset();
    testing::internal::GetCapturedStdout();
}

void Started_Plugin::settle() {
    auto& core = plugin->core();
    // At most ten passes, so an update that stays pending cannot hang a test; in that case settle
    // returns without a word.
    for (int pass = 0; pass < 10; ++pass) {
        core.run_update_procs();
        bool pending = false;
        for (std::size_t p = 0; p < core.upd_proc_count(); ++p)
            if (core.upd_proc(p).kind == QEV::CORE::UPD_PROC::k_kind_dsp && core.upd_proc(p).has_pending())
                pending = true;
        if (!pending) return;
    }
}

void Started_Plugin::run(int32_t blocks, int32_t frames, double tempo) {
    std::vector<float> l(static_cast<std::size_t>(frames)), r(l.size());
    for (int32_t b = 0; b < blocks; ++b) {
        // The phase counts frames across the blocks of one call, so the tone has no jump at a
        // block edge; a new call starts it again at 0.
        for (int32_t i = 0; i < frames; ++i) l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] =
            0.25f * static_cast<float>(std::sin(0.05 * (b * frames + i)));
        const float* in[2] = {l.data(), r.data()};
        // Input and output are the same buffers, so the blocks are processed in place.
        float* out[2] = {l.data(), r.data()};
        plugin->process(in, 2, out, 2, frames, tempo);
    }
}

std::string Started_Plugin::state_text() {
    sz::string text;
    testing::internal::CaptureStdout();
    plugin->core().get_state_string(text);
    testing::internal::GetCapturedStdout();
    return std::string(text.data(), text.size());
}

} // namespace plugintest
