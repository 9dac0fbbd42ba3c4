// The start-up and close sequence of a product core, shared by every
// deliverable.

#include "core/Core_Startup.h"

#include "foundation/Debug_Log.h"

namespace QEV::CORE {
namespace {

void link(Core& core, const Start_Hooks& hooks) {
    core.audio_io = hooks.audio_io;
    core.plugin_host = hooks.plugin_host;
    if (hooks.audio_io) hooks.audio_io->core = &core;
}

/// Undoes `link` after a failed step. Timer 0 stops first: its update
/// procedures may reach the links.
void unlink_after_failure(Core& core, const Start_Hooks& hooks) noexcept {
    core.timers().stop_timer(Core::k_timer_update);
    core.audio_io = nullptr;
    core.plugin_host = nullptr;
    if (hooks.audio_io && hooks.audio_io->core == &core) hooks.audio_io->core = nullptr;
}

void start_audio_layer(I_AudioIO& audio) {
    if (!audio.init())
        dlog().print_tag("audio", 0, "error: the audio library did not start [%d][%s]", audio.last_error_code,
                         audio.last_error_text.c_str());
}

} // namespace

bool start_core(Core& core, const Start_Hooks& hooks) {
    link(core, hooks);
    try {
        core.init_path();
        if (hooks.audio_io) start_audio_layer(*hooks.audio_io);
        if (hooks.after_paths) hooks.after_paths(core);
        const bool ready = core.init();
        if (hooks.start_sample_rate > 0.0) {
            core.audio.sample_rate = hooks.start_sample_rate;
            // Registration marks only some update procedures; the others
            // build their engine blocks (gains, limiter, convolution) for a
            // rate when it changes. A device that then runs at the start rate
            // changes nothing, so every procedure is marked here and the
            // first run in `post_init` builds all of them for it.
            if (ready) core.mark_all_updates();
        }
        core.post_init();
        if (ready && core.app_flag() == 1) core.load_state_files();
        return ready;
    } catch (...) {
        unlink_after_failure(core, hooks);
        throw;
    }
}

void close_core_ui(Core& core, const std::function<void()>& delete_ui) {
    core.timers().stop_timer(Core::k_timer_update);
    core.timers().stop_timer(Core::k_timer_dialog);
    if (delete_ui) delete_ui();
    if (core.ui_wnd()) core.on_ui_closed();
}

std::vector<Core::Save_Failure> close_core(Core& core) {
    core.close();
    return core.close_save_failures();
}

} // namespace QEV::CORE
