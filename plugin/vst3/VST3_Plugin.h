#pragma once
// The VST3 face of one plug-in instance: a single component that is both the
// audio processor and the edit controller (the controller interface lives
// in an inner object sharing the outer reference count, because the two
// interfaces both name their state calls getState/setState). It owns one
// format-neutral `Plugin_Instance` and translates the host's calls.
//
// Threads: the host's main thread calls the component and controller
// operations; its audio thread calls `process`. Host parameter 0..627
// shows core parameter i, read-only (host writes are ignored); parameter
// 'byps' is the host's bypass. The latency is brought up to the parameters
// and rate at `setupProcessing` and `setActive(true)`, before the host reads
// it; a later change is told (restartComponent) from whichever main-thread
// call comes first: a timer on the host context's run loop when it offers
// one, the editor's timer, or the host's next state, activation or
// parameter call, so a host without a run loop and without an editor is
// told too.
//
// Lifetime: created with one reference by the factory; deleted when the last
// reference goes. No exception leaves an interface call.

#include "plugin/Plugin_Instance.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <memory>

namespace QEV::PLUG::VST3 {

using namespace Steinberg;

class VST3_Plugin final : public Vst::IComponent, public Vst::IAudioProcessor, public Vst::IProcessContextRequirements {
public:
    /// A new object with one reference, or null when the instance could not
    /// be made. [main-thread]
    static VST3_Plugin* create() noexcept;

    // FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID class_id) override;
    tresult PLUGIN_API setIoMode(Vst::IoMode mode) override;
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override;
    tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo& in_info, Vst::RoutingInfo& out_info) override;
    tresult PLUGIN_API activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override;
    tresult PLUGIN_API setActive(TBool state) override;
    tresult PLUGIN_API setState(IBStream* state) override;
    tresult PLUGIN_API getState(IBStream* state) override;

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 num_ins,
                                          Vst::SpeakerArrangement* outputs, int32 num_outs) override;
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolic_sample_size) override;
    uint32 PLUGIN_API getLatencySamples() override;
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(TBool state) override;
    tresult PLUGIN_API process(Vst::ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override;

    // IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() override;

    Plugin_Instance& instance() noexcept { return *instance_; }
    /// Runs the instance's main-thread tasks (tempo, latency), telling the
    /// host of a changed latency. [main-thread]
    void run_main_thread_tasks() noexcept;

private:
    class Controller;
    class Timer;

    explicit VST3_Plugin(std::unique_ptr<Plugin_Instance> instance);
    ~VST3_Plugin();
    void report_latency() noexcept;

    std::atomic<uint32> refs_{1};
    std::unique_ptr<Plugin_Instance> instance_;
    std::unique_ptr<Controller> controller_;
    std::unique_ptr<Timer> timer_;
    Vst::IComponentHandler* handler_ = nullptr; ///< held with a reference
    Linux::IRunLoop* run_loop_ = nullptr;       ///< held with a reference while the timer runs
    Vst::SampleRate rate_ = 0.0;
    int32 max_block_ = 0;
    bool active_ = false;
};

} // namespace QEV::PLUG::VST3
