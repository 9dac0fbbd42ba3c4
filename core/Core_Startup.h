#pragma once
// The start-up and close sequence every deliverable runs on its product core:
// the standalone program (app/App_Startup), and the plug-in instance
// (plugin/Plugin_Instance) that the VST3 and CLAP bindings go through. What a
// deliverable adds comes in as a `Start_Hooks` record or a close hook.
//
// Ownership: the deliverable constructs the product core (its type and
// `Deliverable`), owns it and deletes it after `close_core`. The audio device
// layer and the plug-in host are the deliverable's too; the sequence links
// them to the core and never deletes them.
//
// Threads: every function here runs on the thread that owns the core (the
// standalone's main thread, the host's main thread in a plug-in), never while
// another of them runs on the same core. [main-thread]
//
//   construct -> start_core -> running -> close_core_ui -> close_core -> delete

#include "core/Core.h"

#include <functional>
#include <vector>

namespace QEV::CORE {

/// What a deliverable adds to the start-up; the defaults add nothing.
struct Start_Hooks {
    /// The standalone's audio device layer (null in a plug-in): linked to
    /// the core and back before `Core::init_path`, started (`I_AudioIO::init`,
    /// which builds the driver map) right after it. A layer that fails to
    /// start is logged; the core runs on without devices.
    I_AudioIO* audio_io = nullptr;
    /// A plug-in's host side (null in the standalone): `Core::init` reads its
    /// block size, `Core::post_init` its sample rate.
    I_AudioPlugin* plugin_host = nullptr;
    /// Runs after `Core::init_path` and the audio layer's start, before
    /// `Core::init`: the folders are known, nothing has been read from them.
    std::function<void(Core&)> after_paths;
    /// A rate stored before `Core::post_init` (no meter set-up or status
    /// text: there is no UI or stream yet), with every update procedure
    /// marked so that the first run builds each engine block for it; 0 keeps
    /// the core's (a plug-in host gives its own).
    double start_sample_rate = 0.0;
};

/// Starts a constructed core, in order: links `hooks`' audio layer and
/// plug-in host, `Core::init_path`, the audio layer's `init`,
/// `hooks.after_paths`, `Core::init`, the start rate (every update
/// procedure marked), `Core::post_init`
/// (timer 0 started) and, in the standalone (app flag 1, whose state files
/// `Core::close` writes), `Core::load_state_files`.
/// Returns `Core::init`'s result: false when it ended early (no skin); the
/// core then has no parameters and no engine, reads no state and saves
/// nothing at close, but runs.
/// A step that throws leaves nothing half-made: timer 0 is stopped, the links
/// are undone and the exception passes on; the owner deletes the core.
[[nodiscard]] bool start_core(Core& core, const Start_Hooks& hooks);

/// Close, first step (after the deliverable has stopped its audio): stops
/// timer 0 (the update procedures that reach the UI) and timer 1 (the save
/// dialog) so no tick reaches the UI while it goes, runs `delete_ui` (the
/// deliverable deletes its window or editor, whose UI tells the core it
/// closed, which saves the preference files) and tells the core itself when
/// no UI did.
void close_core_ui(Core& core, const std::function<void()>& delete_ui);

/// Close, second step, after the UI is gone: `Core::close` (every timer
/// joined, the engine released, the preference files and, in the standalone,
/// the state files saved). Returns the close-time saves that failed (each is
/// logged by the core); empty when every file was written or, for a core
/// whose `Core::init` ended early, nothing was to be saved. The owner then
/// deletes the core.
std::vector<Core::Save_Failure> close_core(Core& core);

} // namespace QEV::CORE
