#pragma once
// The standalone program's start-up and shutdown of its core and audio
// device layer, run by the program entry on the main thread. The window and
// the UI come between the two (created after `start_app_core`, deleted
// after `save_app_session` and `stop_app_audio`). The core's own steps are the sequence every
// deliverable runs (core/Core_Startup.h); this file adds the audio device
// layer, the start rate and the console's shutdown lines.

#include "core/Core.h"
#include "core/Core_Startup.h"
#include "core/I_AudioIO.h"
#include "platform/Platform.h"

#include <memory>
#include <string>
#include <vector>

namespace QEV::UI {
class UI_Wnd_I;
}

namespace QEV::CORE {

/// The core's rate until a stream or the user's settings change it.
inline constexpr double k_app_start_sample_rate = 48000.0;

/// `start_core` with the audio layer and the start rate: links `core` and
/// `audio` to each other, then runs, in order: `Core::init_path`, the
/// layer's `init` (driver map), `Core::init`, the start rate (stored, every
/// update procedure marked for it), `Core::post_init` (driver list into
/// its parameter, timer 0 started) and `Core::load_state_files`. A layer
/// that fails to start leaves the program without devices; the core runs
/// on. False when `Core::init` ended early (no skin): the core then has no
/// parameters and no state is read.
bool start_app_core(Core& core, I_AudioIO& audio);

/// How often the running program asks whether the audio stream ended by
/// itself (`Core::check_audio_stream`).
inline constexpr double k_app_audio_check_s = 0.25;

/// First step of the shutdown: writes the preference and state files
/// (`Core::save_session_files`), so a later step that does not come back
/// loses nothing, and says so on the console. Failures are named by
/// `close_app_core`, whose save tries again.
void save_app_session(Core& core);

/// Second step of the shutdown: stops (aborting when a normal stop fails)
/// and closes the stream, so no callback reaches the core any more, and
/// unlinks the layer from the core. Each step is bounded by the layer (a
/// stream that does not stop is abandoned). The owner then destroys the
/// layer (the audio library and its threads end) and runs
/// `close_app_window`.
void stop_app_audio(Core& core, I_AudioIO& audio);

/// Third step of the shutdown, after the audio layer is gone:
/// `close_core_ui` with the window. Stops timer 0 (the update procedures
/// that reach the UI) and timer 1 (the save dialog) so no tick reaches the
/// UI while it goes, then deletes the window, which deletes its UI (the UI
/// tells the core it closed, which saves the preference files). A core that
/// still holds a UI afterwards (its UI did not tell it) is told here. The
/// owner then runs `close_app_core`.
void close_app_window(Core& core, std::unique_ptr<UI::UI_Wnd_I>& window);

/// Why no UI could be built, in lines for the stand-in frame and the
/// console: without the product's data (none of `search`'s folders holds
/// it) what is missing and every folder looked at; else the skin folder
/// that gave no UI.
std::vector<std::string> no_ui_report(const Core& core, const platform::Data_Search& search);

/// Exit status of a program whose close-time save failed, or whose data
/// folder could not be written at start.
inline constexpr int k_exit_files_not_saved = 2;
/// Exit status of a program whose window was destroyed by another program
/// or whose display connection ended (what could be saved was saved).
inline constexpr int k_exit_window_lost = 3;

/// Last step of the shutdown, after the window is gone: `close_core`, which
/// saves the preference and state files, and says so on the console (or
/// that nothing was to be saved, when the core did not start); a file that
/// could not be written is named with the reason on standard error, and so
/// is a data folder the start could not write (`Core::data_folder_error`).
/// False when a file was not saved or the data folder could not be
/// written. The owner then deletes the core.
bool close_app_core(Core& core);

/// The whole shutdown of a program whose display was lost while it started,
/// in the middle of window-system calls that cannot go on (the caller ends
/// the process at once after it): writes the preference and state files
/// (`Core::save_session_files`) and says so on the console as
/// `close_app_core` does, naming a file not written and a data folder the
/// start could not write. Answers the exit status: `k_exit_window_lost`, or
/// `k_exit_files_not_saved` when something was not saved. [main-thread]
int save_app_session_at_display_loss(Core& core);

} // namespace QEV::CORE
