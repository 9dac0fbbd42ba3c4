/*
 * Translates VST3 host calls into operations on one Plugin_Instance, which holds the parameters,
 * state and audio engine. The component, its Controller and its Timer share a single reference
 * count, so a reference to one of them keeps the whole group alive. State passes through a memory
 * buffer as the instance's chunk followed by a bypass word. Audio goes through `process`, which
 * takes only the bypass and the tempo from the host. Latency changes and parameter edits travel
 * the other way, through hooks that call the host's component handler; `initialize` registers the
 * timer that keeps the main-thread tasks running.
 */
#include "core/Product_Info.h"
#include "plugin/vst3/VST3_Plugin.h"

#include "foundation/Debug_Log.h"
#include "plugin/Silence_Flags.h"
#include "plugin/State_Chunk.h"
#include "plugin/vst3/VST3_Ids.h"
#include "plugin/vst3/VST3_Text.h"
#include "plugin/vst3/VST3_View.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>
#include <cstring>

namespace QEV::PLUG::VST3 {

namespace {

constexpr const char* k_log = "iplug2";
/// Period of the main-thread timer on the host's run loop.
constexpr Linux::TimerInterval k_timer_ms = 30;

/// Runs `fn`; an exception becomes `fail` (no exception crosses the host's
/// call).
template <class F, class R>
R guarded(F&& fn, R fail) noexcept {
    // R is deduced from `fail`, so whatever `fn` returns must convert to that type.
    try {
        return fn();
    } catch (...) {
        dlog().print_tag(k_log, 0, "error: a host call failed");
        return fail;
    }
}

bool iid_is(const TUID iid, const FUID& want) noexcept { return FUnknownPrivate::iidEqual(iid, want); }

/// Reads the whole stream, looping over short reads; false on a read error
/// or a stream beyond the limit.
bool read_stream(IBStream* s, Byte_Buffer& out) {
    out.clear();
    uint8_t block[65536];
    for (;;) {
        int32 got = 0;
        const tresult r = s->read(block, static_cast<int32>(sizeof block), &got);
        // The count comes from the host's stream. A value outside 0..65536 would make the insert
        // below read beyond `block`, so it ends the read as a failure.
        if (got < 0 || got > static_cast<int32>(sizeof block)) return false;
        if (got > 0) {
            // Checked before the insert, so `out` never grows past the limit. The sum is made in
            // 64 bits to rule out overflow.
            if (static_cast<int64_t>(out.size()) + got > k_max_state_bytes) return false;
            out.insert(out.end(), block, block + got);
        }
        // A short read is not the end: the end is a read of nothing (or a
        // stream that stops answering).
        if (r != kResultOk || got == 0) return true;
    }
}

/// Writes all bytes, looping over short writes.
bool write_stream(IBStream* s, const Byte_Buffer& buf) {
    std::size_t done = 0;
    while (done < buf.size()) {
        // Pieces of at most 1 MiB keep the length within int32. A buffer of 2500000 bytes goes out
        // as 1048576, 1048576 and 402848 if the stream takes each piece whole. An empty buffer
        // succeeds without a single write.
        const auto n = static_cast<int32>(std::min<std::size_t>(buf.size() - done, 1u << 20));
        int32 wrote = 0;
        // The cast is needed because IBStream::write takes a non-const pointer. A reported success
        // with 0 bytes counts as failure, since the loop would otherwise never advance; a count
        // above `n` would move `done` past data that was never sent.
        if (s->write(const_cast<uint8_t*>(buf.data() + done), n, &wrote) != kResultOk || wrote <= 0 || wrote > n)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// An exact match on the left/right speaker mask, so other two-channel layouts are refused as well.
bool is_stereo(Vst::SpeakerArrangement a) noexcept { return a == Vst::SpeakerArr::kStereo; }

} // namespace

// ---- inner objects ---------------------------------------------------------

/// The edit-controller face; shares the outer object's identity and count.
class VST3_Plugin::Controller final : public Vst::IEditController {
public:
    // The owner is held by plain reference: it owns this object through controller_, and a counted
    // reference back would keep the pair alive for ever.
    explicit Controller(VST3_Plugin& owner) : owner_(owner) {}

    // Forwarding to the owner lets the host go from the controller to the component and back, and
    // gives the same FUnknown pointer from either side.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override { return owner_.queryInterface(iid, obj); }
    uint32 PLUGIN_API addRef() override { return owner_.addRef(); }
    uint32 PLUGIN_API release() override { return owner_.release(); }
    // A host that treats component and controller as two objects may initialise and terminate
    // both. The owner tolerates this: a second initialize finds run_loop_ already set, and a
    // second terminate finds the pointers null.
    tresult PLUGIN_API initialize(FUnknown* context) override { return owner_.initialize(context); }
    tresult PLUGIN_API terminate() override { return owner_.terminate(); }

    /// The component's state already reached the core through
    /// IComponent::setState; the parameters read the core.
    tresult PLUGIN_API setComponentState(IBStream*) override {
        return guarded(
            [&] {
                // The stream is left unread; the call serves as a chance to tell the host of a
                // latency change that the loaded state caused.
                owner_.run_main_thread_tasks();
                return kResultOk;
            },
            kInternalError);
    }
    /// The controller keeps no state of its own.
    tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }

    // The extra entry is the bypass, placed after the core parameters. With core ids 0..627 the
    // count is 629 and index 628 is the bypass.
    int32 PLUGIN_API getParameterCount() override { return owner_.instance().param_count() + 1; }

    tresult PLUGIN_API getParameterInfo(int32 index, Vst::ParameterInfo& info) override {
        return guarded(
            [&] {
                owner_.run_main_thread_tasks();
                std::memset(&info, 0, sizeof info);
                Plugin_Instance& in = owner_.instance();
                // Must come before the range check below, which lets index == param_count()
                // through; in(index) would then be one past the last core parameter.
                if (index == in.param_count()) {
                    info.id = k_bypass_param_id;
                    to_utf16("Bypass", info.title, 128);
                    to_utf16("Bypass", info.shortTitle, 128);
                    info.stepCount = 1;
                    info.defaultNormalizedValue = 0.0;
                    info.unitId = Vst::kRootUnitId;
                    info.flags = Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass;
                    return kResultOk;
                }
                if (index < 0 || index > in.param_count()) return kInvalidArgument;
                const Host_Param& h = in.param(index);
                // The id equals the index. param(), getParamNormalized and the edit hook rely on
                // this to turn one into the other with a plain cast.
                info.id = static_cast<Vst::ParamID>(index);
                to_utf16(h.name, info.title, 128);
                to_utf16(h.group, info.shortTitle, 128);
                to_utf16(h.label, info.units, 128);
                info.stepCount = h.step_count();
                info.defaultNormalizedValue = h.to_normalized(h.def);
                info.unitId = Vst::kRootUnitId;
                // Read-only: the values follow the core, host writes are ignored.
                info.flags = Vst::ParameterInfo::kIsReadOnly;
                if (!(h.flags & k_flag_cannot_automate)) info.flags |= Vst::ParameterInfo::kCanAutomate;
                if (h.shape == Host_Param::Shape::enumerated) info.flags |= Vst::ParameterInfo::kIsList;
                return kResultOk;
            },
            kInternalError);
    }

    tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override {
        return guarded(
            [&] {
                // The 0.5 threshold is the same one used by setParamNormalized and process, so the
                // text agrees with the switch's real state.
                if (id == k_bypass_param_id) {
                    to_utf16(value >= 0.5 ? "On" : "Off", text, 128);
                    return kResultOk;
                }
                const Host_Param* h = param(id);
                if (!h) return kInvalidArgument;
                to_utf16(h->format(h->from_normalized(value)), text, 128);
                return kResultOk;
            },
            kInternalError);
    }

    tresult PLUGIN_API getParamValueByString(Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value) override {
        return guarded(
            [&] {
                // The bypass id lies outside the core range, so param() gives null and text entry
                // for the bypass is refused.
                const Host_Param* h = param(id);
                if (!h || !text) return kInvalidArgument;
                double plain = 0.0;
                // Text that does not parse returns before `value` is written, so the caller's
                // number stays as it was.
                if (!h->parse(from_utf16(text, 128), plain)) return kResultFalse;
                value = h->to_normalized(plain);
                return kResultOk;
            },
            kInternalError);
    }

    Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue value) override {
        const Host_Param* h = param(id);
        // An id without a core parameter gets its value back unchanged. That suits the bypass,
        // whose plain and normalized values are both 0 or 1.
        return h ? h->from_normalized(value) : value;
    }
    Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plain) override {
        const Host_Param* h = param(id);
        return h ? h->to_normalized(plain) : plain;
    }
    Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID id) override {
        // Read from the instance rather than from a copy, so a bypass switched by automation in
        // `process` or by a loaded state shows here too.
        if (id == k_bypass_param_id) return owner_.instance().bypassed() ? 1.0 : 0.0;
        const Host_Param* h = param(id);
        return h ? h->to_normalized(owner_.instance().param_value(static_cast<int32_t>(id))) : 0.0;
    }
    /// The exported parameters are read-only: a host write is refused and
    /// changes nothing (the core's parameters change only through the
    /// product editor, the state, presets and the tempo). The bypass is the
    /// host's own.
    tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override {
        return guarded(
            [&] {
                owner_.run_main_thread_tasks();
                if (id == k_bypass_param_id) {
                    owner_.instance().set_bypass(value >= 0.5);
                    return kResultOk;
                }
                // A known parameter answers kResultFalse and an unknown id kInvalidArgument, so
                // the host can tell a refused write from a wrong id.
                return param(id) ? kResultFalse : kInvalidArgument;
            },
            kInternalError);
    }

    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* handler) override {
        // The early return matters for the order below: releasing first could destroy the handler
        // if the same pointer were being set again.
        if (handler == owner_.handler_) return kResultOk;
        if (owner_.handler_) owner_.handler_->release();
        // Stored in the owner, because the latency report and the edit hook that use it live
        // there.
        owner_.handler_ = handler;
        if (handler) handler->addRef();
        return kResultOk;
    }
    /// The product editor ("editor"), one new view per call.
    IPlugView* PLUGIN_API createView(FIDString name) override {
        if (!name || std::strcmp(name, Vst::ViewType::kEditor) != 0) return nullptr;
        return VST3_View::create(owner_);
    }

private:
    const Host_Param* param(Vst::ParamID id) const {
        // ParamID is unsigned, so one comparison covers the whole range. The bypass id fails it
        // and gives null, so callers that support the bypass must test for it first.
        return id < static_cast<Vst::ParamID>(owner_.instance().param_count())
                   ? &owner_.instance().param(static_cast<int32_t>(id))
                   : nullptr;
    }
    VST3_Plugin& owner_;
};

/// The host run loop's timer: runs the main-thread tasks.
class VST3_Plugin::Timer final : public Linux::ITimerHandler {
public:
    explicit Timer(VST3_Plugin& owner) : owner_(owner) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (iid_is(iid, FUnknown::iid) || iid_is(iid, Linux::ITimerHandler::iid)) {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // References the run loop takes on the timer count on the plug-in itself, so the plug-in
    // cannot be deleted while the loop still holds one.
    uint32 PLUGIN_API addRef() override { return owner_.addRef(); }
    uint32 PLUGIN_API release() override { return owner_.release(); }
    // Called by the run loop about every 30 ms, the period passed to registerTimer.
    void PLUGIN_API onTimer() override { owner_.run_main_thread_tasks(); }

private:
    VST3_Plugin& owner_;
};

// ---- life cycle --------------------------------------------------------------

VST3_Plugin* VST3_Plugin::create() noexcept {
    std::unique_ptr<Plugin_Instance> instance = Plugin_Instance::create(CORE::k_host_vst3);
    if (!instance) return nullptr;
    try {
        // If this throws, the instance is still freed, either by the local unique_ptr or by the
        // partly built object's member.
        return new VST3_Plugin(std::move(instance));
    } catch (...) {
        return nullptr;
    }
}

VST3_Plugin::VST3_Plugin(std::unique_ptr<Plugin_Instance> instance)
    : instance_(std::move(instance)), controller_(std::make_unique<Controller>(*this)),
      timer_(std::make_unique<Timer>(*this)) {
    // The controller and timer received `*this` before construction was complete, which is fine
    // because they only store the reference. The hooks are set last, when all members exist; they
    // capture `this`, which owns the instance.
    instance_->set_host_hooks({.latency_changed = [this](int32_t) { report_latency(); },
                               .param_edited =
                                   [this](int32_t index, double plain) {
                                       // There is no handler before the host sets one or after
                                       // terminate; such an edit has already reached the core and
                                       // is simply not announced.
                                       if (!handler_) return;
                                       const auto id = static_cast<Vst::ParamID>(index);
                                       const double norm = instance_->param(index).to_normalized(plain);
                                       // Each edit is sent as a complete begin, perform, end
                                       // gesture, with the plain value converted to the 0..1 range
                                       // the host expects.
                                       handler_->beginEdit(id);
                                       handler_->performEdit(id, norm);
                                       handler_->endEdit(id);
                                   }});
}

VST3_Plugin::~VST3_Plugin() {
    // Needed for a host that drops its last reference without calling terminate. After a terminate
    // both pointers are null and these steps are skipped.
    if (run_loop_) {
        run_loop_->unregisterTimer(timer_.get());
        run_loop_->release();
    }
    if (handler_) handler_->release();
    instance_.reset();
}

tresult PLUGIN_API VST3_Plugin::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    void* p = nullptr;
    // The class inherits FUnknown through several bases, so a direct cast would be ambiguous.
    // IComponent is the fixed choice, which keeps the FUnknown pointer the same for every query.
    // Each cast must be made before the pointer becomes void*, because the bases sit at different
    // addresses.
    if (iid_is(iid, FUnknown::iid) || iid_is(iid, IPluginBase::iid) || iid_is(iid, Vst::IComponent::iid))
        p = static_cast<Vst::IComponent*>(this);
    else if (iid_is(iid, Vst::IAudioProcessor::iid)) p = static_cast<Vst::IAudioProcessor*>(this);
    else if (iid_is(iid, Vst::IProcessContextRequirements::iid))
        p = static_cast<Vst::IProcessContextRequirements*>(this);
    else if (iid_is(iid, Vst::IEditController::iid)) p = static_cast<Vst::IEditController*>(controller_.get());
    if (!p) {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    *obj = p;
    return kResultOk;
}

uint32 PLUGIN_API VST3_Plugin::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API VST3_Plugin::release() {
    // The acquire-release order makes work done by other threads before their own release visible
    // to the thread that deletes. `left` is a local, so it can be returned after the object is
    // gone.
    const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

tresult PLUGIN_API VST3_Plugin::initialize(FUnknown* context) {
    return guarded(
        [&] {
            // The host's run loop, when its context offers one, gives the
            // main-thread tick that reports latency and tempo changes.
            if (context && !run_loop_) {
                void* loop = nullptr;
                // A successful query hands over a reference, which run_loop_ then owns until
                // terminate or the destructor releases it.
                if (context->queryInterface(Linux::IRunLoop::iid, &loop) == kResultOk && loop) {
                    run_loop_ = static_cast<Linux::IRunLoop*>(loop);
                    // On refusal the loop is dropped at once, so a non-null run_loop_ means that
                    // the timer is registered. Initialisation still succeeds, since other
                    // main-thread calls also run the tasks.
                    if (run_loop_->registerTimer(timer_.get(), k_timer_ms) != kResultOk) {
                        run_loop_->release();
                        run_loop_ = nullptr;
                    }
                }
            }
            return kResultOk;
        },
        kInternalError);
}

tresult PLUGIN_API VST3_Plugin::terminate() {
    return guarded(
        [&] {
            if (run_loop_) {
                // Unregistering comes first, while the loop is still referenced. It also lets the
                // loop drop any reference it has on the timer, which would otherwise hold up the
                // plug-in's deletion.
                run_loop_->unregisterTimer(timer_.get());
                run_loop_->release();
                run_loop_ = nullptr;
            }
            if (handler_) {
                handler_->release();
                handler_ = nullptr;
            }
            return kResultOk;
        },
        kInternalError);
}

void VST3_Plugin::run_main_thread_tasks() noexcept { instance_->run_main_thread_tasks(); }

void VST3_Plugin::report_latency() noexcept {
    // Without a handler the change is not announced; the host can still read the current figure
    // through getLatencySamples.
    if (handler_) handler_->restartComponent(Vst::kLatencyChanged);
}

// ---- component -----------------------------------------------------------------

tresult PLUGIN_API VST3_Plugin::getControllerClassId(TUID) { return kNotImplemented; }
tresult PLUGIN_API VST3_Plugin::setIoMode(Vst::IoMode) { return kResultOk; }

int32 PLUGIN_API VST3_Plugin::getBusCount(Vst::MediaType type, Vst::BusDirection) {
    // One audio bus in each direction and no event buses, so the direction does not matter here.
    // getBusInfo and activateBus accept only index 0 to match.
    return type == Vst::kAudio ? 1 : 0;
}

tresult PLUGIN_API VST3_Plugin::getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                           Vst::BusInfo& bus) {
    if (type != Vst::kAudio || index != 0) return kInvalidArgument;
    std::memset(&bus, 0, sizeof bus);
    bus.mediaType = Vst::kAudio;
    bus.direction = dir;
    bus.channelCount = 2;
    to_utf16(dir == Vst::kInput ? "Stereo In" : "Stereo Out", bus.name, 128);
    bus.busType = Vst::kMain;
    bus.flags = Vst::BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PLUGIN_API VST3_Plugin::getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API VST3_Plugin::activateBus(Vst::MediaType type, Vst::BusDirection, int32 index, TBool) {
    return type == Vst::kAudio && index == 0 ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API VST3_Plugin::setActive(TBool state) {
    return guarded(
        [&] {
            // Set before the tasks run, because the next statement picks the report mode from it.
            // Switching on uses at_activation; switching off tells the host of a change in the
            // usual way.
            active_ = state != 0;
            // Activating: the host reads the latency right after.
            instance_->run_main_thread_tasks(active_ ? Latency_Report::at_activation : Latency_Report::tell_host);
            return kResultOk;
        },
        kInternalError);
}

tresult PLUGIN_API VST3_Plugin::getState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    return guarded(
        [&] {
            run_main_thread_tasks();
            Byte_Buffer buf;
            // The chunk is built in memory first, so a failed save leaves the host's stream
            // untouched.
            if (!instance_->save_state(buf)) return kResultFalse;
            // The trailing word is the host bypass, after the chunk.
            append_i32(buf, instance_->bypassed() ? 1 : 0);
            return write_stream(stream, buf) ? kResultOk : kResultFalse;
        },
        kInternalError);
}

tresult PLUGIN_API VST3_Plugin::setState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    return guarded(
        [&] {
            // The whole stream is read before the instance is touched, so a failed read leaves the
            // current state in place.
            Byte_Buffer buf;
            if (!read_stream(stream, buf)) {
                dlog().print_tag(k_log, 0, "error: the host's state stream could not be read; nothing loaded");
                return kResultFalse;
            }
            bool applied = false;
            // `end` is the offset just after the chunk, where getState put the bypass word. A
            // negative offset or an unapplied chunk returns before the bypass is changed.
            const int64_t end = instance_->load_state(buf.data(), buf.size(), 0, &applied);
            if (end < 0 || !applied) return kResultFalse;
            int32_t bypass = 0;
            // A state that ends with the chunk has no bypass word; the read then fails and the
            // bypass keeps its present setting, while the load still counts as a success.
            if (read_i32(buf.data(), buf.size(), end, bypass)) instance_->set_bypass(bypass != 0);
            // Runs after the load so that a latency change brought by the new state reaches the
            // host without waiting for the next timer tick.
            run_main_thread_tasks();
            return kResultOk;
        },
        kInternalError);
}

// ---- processor -----------------------------------------------------------------

tresult PLUGIN_API VST3_Plugin::setBusArrangements(Vst::SpeakerArrangement* inputs, int32 num_ins,
                                                   Vst::SpeakerArrangement* outputs, int32 num_outs) {
    // Only one stereo bus in and one out is accepted. On refusal the host can ask
    // getBusArrangement, which answers stereo for bus 0 in either direction.
    if (num_ins != 1 || num_outs != 1 || !inputs || !outputs) return kResultFalse;
    return is_stereo(inputs[0]) && is_stereo(outputs[0]) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3_Plugin::getBusArrangement(Vst::BusDirection, int32 index, Vst::SpeakerArrangement& arr) {
    if (index != 0) return kInvalidArgument;
    arr = Vst::SpeakerArr::kStereo;
    return kResultOk;
}

tresult PLUGIN_API VST3_Plugin::canProcessSampleSize(int32 size) {
    return size == Vst::kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API VST3_Plugin::getLatencySamples() {
    const int32_t n = instance_->reported_latency();
    // A negative figure is turned into 0, because the cast alone would make -1 into 4294967295
    // samples.
    return n > 0 ? static_cast<uint32>(n) : 0;
}

tresult PLUGIN_API VST3_Plugin::setupProcessing(Vst::ProcessSetup& setup) {
    return guarded(
        [&] {
            if (setup.symbolicSampleSize != Vst::kSample32) return kResultFalse;
            if (!instance_->setup_processing(setup.sampleRate, setup.maxSamplesPerBlock)) return kResultFalse;
            // Stored only once the instance has accepted the setup, so a refused one leaves the
            // earlier values standing.
            rate_ = setup.sampleRate;
            max_block_ = setup.maxSamplesPerBlock;
            // The host activates next and reads the latency at the new rate.
            instance_->run_main_thread_tasks(Latency_Report::at_activation);
            return kResultOk;
        },
        kInternalError);
}

tresult PLUGIN_API VST3_Plugin::setProcessing(TBool) { return kResultOk; }

tresult PLUGIN_API VST3_Plugin::process(Vst::ProcessData& data) {
    // [audio-thread] Nothing here waits, allocates, logs or throws.
    if (Vst::IParameterChanges* changes = data.inputParameterChanges) {
        // Changes are read before the sample count is checked, so a call that carries only
        // parameters and no audio can still switch the bypass.
        const int32 n = changes->getParameterCount();
        for (int32 i = 0; i < n; ++i) {
            Vst::IParamValueQueue* q = changes->getParameterData(i);
            // Queues for the core parameters are passed over, in line with their read-only flag.
            if (!q || q->getParameterId() != k_bypass_param_id) continue;
            const int32 points = q->getPointCount();
            int32 offset = 0;
            Vst::ParamValue v = 0.0;
            // Only the last point counts, and it holds for the whole block. With points 0.0 at
            // sample 0 and 1.0 at sample 256, the bypass is already on from sample 0.
            if (points > 0 && q->getPoint(points - 1, offset, v) == kResultOk) instance_->set_bypass(v >= 0.5);
        }
    }
    if (data.numSamples <= 0) return kResultOk;
    if (data.symbolicSampleSize != Vst::kSample32) return kResultFalse;
    // Missing buses are not an error: the call reports success and leaves any output buffers as
    // they are.
    if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs) return kResultOk;
    const Vst::AudioBusBuffers& in = data.inputs[0];
    Vst::AudioBusBuffers& out = data.outputs[0];
    if (!in.channelBuffers32 || !out.channelBuffers32) return kResultOk;
    // Used when the host gives no context or does not mark its tempo as valid; the tempo field
    // must not be read without that flag.
    double tempo = Plugin_Instance::k_default_tempo;
    if (data.processContext && (data.processContext->state & Vst::ProcessContext::kTempoValid))
        tempo = data.processContext->tempo;
    instance_->process(in.channelBuffers32, in.numChannels, out.channelBuffers32, out.numChannels, data.numSamples,
                       tempo);
    // Hosts skip work on channels marked silent: mark each output channel
    // that came out all zeros (a pass-through of silence, a bypassed or
    // silent engine).
    out.silenceFlags = silent_channel_flags(out.channelBuffers32, out.numChannels, data.numSamples);
    return kResultOk;
}

uint32 PLUGIN_API VST3_Plugin::getTailSamples() { return Vst::kNoTail; }

// Tells the host that the tempo is the only context data needed, which matches what `process`
// reads.
uint32 PLUGIN_API VST3_Plugin::getProcessContextRequirements() {
    return Vst::IProcessContextRequirements::Flags::kNeedTempo;
}

} // namespace QEV::PLUG::VST3
