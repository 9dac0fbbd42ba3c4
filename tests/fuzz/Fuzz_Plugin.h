#pragma once
// One plug-in instance of the format-neutral layer for the plug-in fuzz
// targets, made once per process on throw-away XDG folders (the core copies
// its product data there as on a first start). Timer 0 is stopped: a run
// drives the update procedures itself (`settle`), so every input sees the
// same sequence of work.

#include "Fuzz_Env.h"

#include "plugin/Plugin_Instance.h"

#include <memory>
#include <vector>

namespace fuzz {

class Fuzz_Plugin {
public:
    Fuzz_Plugin();
    ~Fuzz_Plugin();

    QEV::PLUG::Plugin_Instance& plugin() { return *plugin_; }
    /// Runs the update procedures until none is left marked (bounded).
    void settle();
    /// One block of a test tone through the instance (in place).
    void process(int32_t frames, int32_t in_channels = 2, int32_t out_channels = 2, double tempo = 120.0);

private:
    Fuzz_Env env_;
    std::unique_ptr<QEV::PLUG::Plugin_Instance> plugin_;
    std::vector<float> left_, right_;
};

} // namespace fuzz
