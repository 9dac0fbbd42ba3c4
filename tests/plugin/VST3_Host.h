#pragma once
// A small VST3 host for tests: loads the built bundle with dlopen as a Linux
// host does (ModuleEntry, GetPluginFactory, ModuleExit), and offers the host
// objects a plug-in talks to: a memory stream (optionally answering reads a
// few bytes at a time), a component handler that records restart requests
// with their thread, a run loop whose timers the test fires, and parameter
// change queues.

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vst3host {

using namespace Steinberg;

/// Reference counting for host objects that live on the test's stack.
#define VST3HOST_STACK_UNKNOWN                                      \
    uint32 PLUGIN_API addRef() override { return 1; }              \
    uint32 PLUGIN_API release() override { return 1; }

class Mem_Stream final : public IBStream {
public:
    explicit Mem_Stream(std::vector<uint8_t> data = {}, int32 max_read = 0) : data_(std::move(data)), max_read_(max_read) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3HOST_STACK_UNKNOWN
    tresult PLUGIN_API read(void* buffer, int32 n, int32* got) override;
    tresult PLUGIN_API write(void* buffer, int32 n, int32* wrote) override;
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
    tresult PLUGIN_API tell(int64* pos) override;
    const std::vector<uint8_t>& data() const { return data_; }

private:
    std::vector<uint8_t> data_;
    int64 pos_ = 0;
    int32 max_read_;
};

class Handler final : public Vst::IComponentHandler {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3HOST_STACK_UNKNOWN
    tresult PLUGIN_API beginEdit(Vst::ParamID id) override { return record('b', id, 0.0); }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue v) override { return record('p', id, v); }
    tresult PLUGIN_API endEdit(Vst::ParamID id) override { return record('e', id, 0.0); }
    tresult PLUGIN_API restartComponent(int32 flags) override;

    /// One edit call: 'b' begin, 'p' perform, 'e' end.
    struct Edit {
        char kind;
        Vst::ParamID id;
        Vst::ParamValue value;
        std::thread::id thread;
    };
    std::vector<Edit> edits() const;

    struct Restart {
        int32 flags;
        std::thread::id thread;
    };
    std::vector<Restart> restarts() const;
    void clear();

private:
    tresult record(char kind, Vst::ParamID id, Vst::ParamValue v);
    mutable std::mutex m_;
    std::vector<Restart> restarts_;
    std::vector<Edit> edits_;
};

class Run_Loop final : public Linux::IRunLoop {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3HOST_STACK_UNKNOWN
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* h, Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* h) override;
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval) override;
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* h) override;
    /// Fires every registered timer (on the calling thread).
    void fire();
    /// Tells every registered event handler its descriptor is readable.
    void fire_fds();
    std::size_t timers() const { return timers_.size(); }
    std::size_t event_handlers() const { return handlers_.size(); }

private:
    std::vector<Linux::ITimerHandler*> timers_;
    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers_;
};

/// The host's frame around an editor view: offers the run loop, and grants
/// every resize request as a host does (the view's onSize, then the parent
/// window follows), recording the sizes asked for.
class Plug_Frame final : public IPlugFrame {
public:
    explicit Plug_Frame(Run_Loop* loop) : loop_(loop) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3HOST_STACK_UNKNOWN
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* size) override;
    std::vector<std::pair<int32, int32>> requests;
    bool grant = true;

private:
    Run_Loop* loop_;
};

/// The context given to initialize: offers the run loop when asked.
class Host_Context final : public FUnknown {
public:
    explicit Host_Context(Run_Loop* loop) : loop_(loop) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3HOST_STACK_UNKNOWN

private:
    Run_Loop* loop_;
};

/// One parameter's queue with one point.
class Value_Queue final : public Vst::IParamValueQueue {
public:
    Value_Queue(Vst::ParamID id, Vst::ParamValue v) : id_(id), v_(v) {}
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    VST3HOST_STACK_UNKNOWN
    Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint(int32 i, int32& offset, Vst::ParamValue& v) override {
        if (i != 0) return kInvalidArgument;
        offset = 0;
        v = v_;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::ParamID id_;
    Vst::ParamValue v_;
};

class Changes final : public Vst::IParameterChanges {
public:
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    VST3HOST_STACK_UNKNOWN
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 i) override {
        return i >= 0 && i < getParameterCount() ? &queues[static_cast<std::size_t>(i)] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32&) override { return nullptr; }
    std::vector<Value_Queue> queues;
};

/// The loaded bundle.
class Module {
public:
    explicit Module(const std::string& so_path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    bool ok() const { return factory_ != nullptr; }
    IPluginFactory* factory() const { return factory_; }
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
    IPluginFactory* factory_ = nullptr;
};

/// One plug-in instance through its three interfaces.
struct Instance {
    Instance(IPluginFactory* f, const TUID cid, FUnknown* context = nullptr, Vst::IComponentHandler* handler = nullptr);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    bool ok() const { return component && processor && controller; }
    /// setupProcessing (32-bit, realtime) then setActive and setProcessing.
    tresult start(double rate, int32 max_block);
    /// One block of `n` frames from `in` into `out` (planar stereo).
    /// The output bus's silence flags are in `out_silence_flags` after it
    /// (all bits set going in, so a binding that leaves them shows).
    tresult process(float* const* in, float* const* out, int32 n, double tempo = 120.0,
                    Vst::IParameterChanges* changes = nullptr, int32 channels = 2);
    uint64_t out_silence_flags = 0;
    std::vector<uint8_t> state();
    tresult set_state(const std::vector<uint8_t>& bytes, int32 max_read = 0);

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    bool started = false;
};

/// The state document inside a getState stream (the chunk's text).
std::string chunk_text(const std::vector<uint8_t>& stream);
/// A getState stream with the chunk's text replaced (the bypass word kept).
std::vector<uint8_t> with_chunk_text(const std::vector<uint8_t>& stream, const std::string& text);
/// `text` with the value of entry `key` in section "data" replaced.
std::string with_value(std::string text, const std::string& key, const std::string& value);

} // namespace vst3host
