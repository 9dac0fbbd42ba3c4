#pragma once
// A started product core on temporary XDG folders: the skin files a core
// needs, the product's factory data copied in by the core itself, started as
// the standalone program starts its core (`start_core` with a start rate, no
// audio device layer: the state files are read, none exists unless a test
// writes one), then timer 0 stopped (tests run the update procedures).

#include "core/Core_Fixture.h"
#include "engine/ORVA_DSP.h"
#include "product/ORVA.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace producttest {

using namespace QEV::CORE;
using namespace QEV::CORE::IMPL;
using QEV::PRM::Param;

struct Started_ORVA {
    /// `rate` is the start rate (48000 Hz is the standalone's); `before_start`
    /// runs after the folders exist and before the start (to place or break
    /// data files).
    explicit Started_ORVA(double rate = 48000.0, const std::function<void(Started_ORVA&)>& before_start = {});
    ~Started_ORVA();

    /// Runs timer 0's tick until no update function is left marked.
    void settle();
    /// The data folder, the profile folder and the resource folder.
    std::string data_dir() const { return dir / "data"; }
    std::string profile_dir() const { return data_dir() + "/Vantrel/shared/lib/profile"; }
    std::string res_dir() const { return data_dir() + "/Vantrel/product/ORVA/res"; }
    /// Writes a profile CSV below the profile folder (`loc` without ".csv").
    void write_profile(const std::string& loc, const std::string& text) const;
    /// Sets a text parameter and processes the change.
    void set_text(int32_t group, int32_t i, int32_t j, const std::string& text);
    /// Selects a list item and processes the change.
    void select(int32_t group, int32_t i, int32_t index, int32_t j = -1);
    /// Chooses, as the file browser's user does, the kind, bank, folder and
    /// file (by their names in the lists; a choice of the chosen file is a
    /// choice again) and runs the update procedures. False when a name is
    /// not listed.
    bool choose_file(int32_t kind, const std::string& bank, const std::string& folder, const std::string& file);
    /// The names the file browser's file list shows.
    std::vector<std::string> listed_files();
    /// Sets a continuous value and processes the change.
    void set_value(int32_t group, int32_t i, float value, int32_t j = -1, int32_t k = -1);
    Param& p(int32_t group, int32_t i, int32_t j = -1, int32_t k = -1) { return core->param(group, i, j, k); }
    QEV::DSP::IMPL::ORVA_DSP& engine() { return *core->engine(); }
    /// Pushes `frames` samples per channel through `Core::audio_proc` in
    /// blocks of `block` samples.
    void process(const std::vector<float>& in_l, const std::vector<float>& in_r, std::vector<float>& out_l,
                 std::vector<float>& out_r, int32_t block);

    testsupport::Temp_Dir dir;
    coretest::Xdg_Env env{dir};
    std::unique_ptr<ORVA> core;
};

/// Level of `x` (linear) in dB.
double db(double x);

} // namespace producttest
