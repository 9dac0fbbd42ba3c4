/*
 * Drives one plug-in instance with its update timer stopped: work that a call leaves marked stays
 * pending until settle runs it, so a target calls settle after its operations.
 */
#include "Fuzz_Plugin.h"

#include "core/Core.h"
#include "product/ORVA.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

Fuzz_Plugin::Fuzz_Plugin() {
    plugin_ = QEV::PLUG::Plugin_Instance::create(QEV::CORE::k_host_clap);
    if (!plugin_ || !plugin_->core_ready()) {
        std::fprintf(stderr, "fuzz: the plug-in instance did not start with its data\n");
        std::abort();
    }
    plugin_->core().timers().stop_timer(QEV::CORE::Core::k_timer_update);
    (void)plugin_->setup_processing(48000.0, 512);
    settle();
}

Fuzz_Plugin::~Fuzz_Plugin() { plugin_.reset(); }

void Fuzz_Plugin::settle() {
    auto& core = plugin_->core();
    // Work can still be marked after a pass, so passes repeat; after ten the loop gives up and
    // some may remain.
    for (int pass = 0; pass < 10; ++pass) {
        core.run_update_procs();
        bool pending = false;
        for (std::size_t p = 0; p < core.upd_proc_count(); ++p) pending = pending || core.upd_proc(p).has_pending();
        if (!pending) return;
    }
}

void Fuzz_Plugin::process(int32_t frames, int32_t in_channels, int32_t out_channels, double tempo) {
    const auto n = static_cast<std::size_t>(frames > 0 ? frames : 0);
    if (left_.size() < n) left_.resize(n), right_.resize(n);
    // Refilled for each block because the output goes to the same buffers. The phase restarts at
    // 0; 0.05 radians a sample is about 382 Hz at 48 kHz.
    for (std::size_t i = 0; i < n; ++i) left_[i] = right_[i] = 0.25f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    const float* in[2] = {left_.data(), right_.data()};
    float* out[2] = {left_.data(), right_.data()};
    plugin_->process(in, in_channels, out, out_channels, frames, tempo);
}

} // namespace fuzz
