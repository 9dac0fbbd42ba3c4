#pragma once
// A plug-in instance of the format-neutral layer on temporary XDG folders,
// with the skin files a core needs (or without them, to stand for a missing
// data folder). The core's console output is captured while it starts and
// closes.

#include "core/Core_Fixture.h"
#include "plugin/Plugin_Instance.h"
#include "product/ORVA.h"

#include <memory>
#include <string>

namespace plugintest {

struct Plugin_Env {
    explicit Plugin_Env(bool with_skin = true) {
        if (with_skin) coretest::write_skin(dir);
    }
    testsupport::Temp_Dir dir;
    coretest::Xdg_Env env{dir};
};

/// An instance created on the fixture's folders, with timer 0 stopped: tests
/// run the update procedures themselves (`settle`).
struct Started_Plugin {
    explicit Started_Plugin(bool with_skin = true);
    ~Started_Plugin();
    /// Runs timer 0's tick until no engine update is pending.
    void settle();
    /// Runs `blocks` blocks of `frames` stereo frames of a test tone.
    void run(int32_t blocks, int32_t frames, double tempo = QEV::PLUG::Plugin_Instance::k_default_tempo);
    /// The shared-state document of the core.
    std::string state_text();

    Plugin_Env env;
    std::unique_ptr<QEV::PLUG::Plugin_Instance> plugin;
};

} // namespace plugintest
