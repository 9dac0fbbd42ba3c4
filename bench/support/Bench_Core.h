#pragma once
// A started core for benchmarks that drive the update procedures themselves:
// timer 0 is stopped after start-up so every measured refresh runs on the
// benchmark's thread, and the procedures have run `update_runs` times at
// 48 kHz so the curves and filters exist.

#include <memory>

namespace orva_bench {

template <class Core_T>
std::unique_ptr<Core_T> start_stopped_core(int update_runs) {
    auto c = std::make_unique<Core_T>();
    c->init_path();
    c->init();
    c->post_init();
    c->timers().stop_timer(Core_T::k_timer_update);
    c->set_audio_sample_rate(48000.0);
    for (int i = 0; i < update_runs; ++i) c->run_update_procs();
    return c;
}

} // namespace orva_bench
