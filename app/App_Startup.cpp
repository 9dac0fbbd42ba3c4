// Start-up and shutdown order of the standalone program's core and audio
// device layer.

#include "app/App_Startup.h"

#include "core/UI_Wnd_I.h"
#include "foundation/Debug_Log.h"

namespace QEV::CORE {

bool start_app_core(Core& core, I_AudioIO& audio) {
    core.audio_io = &audio;
    core.plugin_host = nullptr;
    audio.core = &core;
    core.init_path();
    if (!audio.init())
        dlog().print_tag("audio", 0, "error: the audio library did not start [%d][%s]", audio.last_error_code,
                         audio.last_error_text.c_str());
    const bool ready = core.init();
    core.audio.sample_rate = k_app_start_sample_rate;
    core.post_init();
    if (ready) core.load_state_files();
    return ready;
}

void stop_app_audio(Core& core, I_AudioIO& audio) {
    if (audio.is_stream_open()) {
        if (!audio.stop_stream(false)) audio.stop_stream(true);
        audio.close_stream();
    }
    if (core.audio_io == &audio) core.audio_io = nullptr;
    audio.core = nullptr;
}

void close_app_window(Core& core, std::unique_ptr<UI::UI_Wnd_I>& window) {
    core.timers().stop_timer(Core::k_timer_update);
    core.timers().stop_timer(Core::k_timer_dialog);
    window.reset();
    if (core.ui_wnd()) core.on_ui_closed();
}

} // namespace QEV::CORE
