/*
 * Loads a plug-in library, creates instances from its factory, and drives them from the host side
 * while recording what they call back. A Module must outlive each Instance made from its factory,
 * because the plug-in's code stays mapped only until the Module is destroyed. An Instance needs a
 * successful start before process. Saved state passes through Mem_Stream as bytes, and the text
 * functions at the end can edit those bytes between state and set_state.
 */
#include "plugin/VST3_Host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace vst3host {

namespace {
bool is(const TUID a, const FUID& b) { return FUnknownPrivate::iidEqual(a, b); }

// Shared interface lookup: hands back self for the base interface or the object's own one, and
// otherwise nulls the output. It takes no reference, since these objects have a constant count and
// live as long as their scope.
template <class T>
tresult answer(T* self, const TUID iid, void** obj, const FUID& own) {
    if (is(iid, FUnknown::iid) || is(iid, own)) {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
} // namespace

tresult PLUGIN_API Mem_Stream::queryInterface(const TUID iid, void** obj) { return answer(this, iid, obj, IBStream::iid); }

tresult PLUGIN_API Mem_Stream::read(void* buffer, int32 n, int32* got) {
    // Negative once a seek has gone past the end; the clamp to zero below then makes the read
    // return nothing.
    int64 left = static_cast<int64>(data_.size()) - pos_;
    int64 take = std::max<int64>(0, std::min<int64>(n, left));
    // A positive cap forces short reads: with a cap of 3, a request for 8 bytes yields 3. The
    // result is still kResultOk, so the caller must look at the reported count and loop.
    if (max_read_ > 0) take = std::min<int64>(take, max_read_);
    if (take > 0) std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(take));
    pos_ += take;
    if (got) *got = static_cast<int32>(take);
    return kResultOk;
}

tresult PLUGIN_API Mem_Stream::write(void* buffer, int32 n, int32* wrote) {
    if (n < 0) return kInvalidArgument;
    const auto* b = static_cast<const uint8_t*>(buffer);
    // Grows only when the write runs past the end, otherwise it overwrites in place. Bytes skipped
    // by an earlier seek past the end become zeros.
    if (pos_ + n > static_cast<int64>(data_.size())) data_.resize(static_cast<std::size_t>(pos_ + n));
    std::memcpy(data_.data() + pos_, b, static_cast<std::size_t>(n));
    pos_ += n;
    if (wrote) *wrote = n;
    return kResultOk;
}

tresult PLUGIN_API Mem_Stream::seek(int64 pos, int32 mode, int64* result) {
    // Any mode other than set or current counts from the end: with 10 bytes, an offset of -4 lands
    // on 6.
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? pos_ : static_cast<int64>(data_.size());
    pos_ = std::max<int64>(0, base + pos);
    if (result) *result = pos_;
    return kResultOk;
}

tresult PLUGIN_API Mem_Stream::tell(int64* pos) {
    if (pos) *pos = pos_;
    return kResultOk;
}

tresult PLUGIN_API Handler::queryInterface(const TUID iid, void** obj) {
    return answer(this, iid, obj, Vst::IComponentHandler::iid);
}

tresult PLUGIN_API Handler::restartComponent(int32 flags) {
    std::lock_guard lock(m_);
    // The thread is stored so a test can check where the plug-in made the call; the lock allows
    // calls from several threads.
    restarts_.push_back({flags, std::this_thread::get_id()});
    return kResultOk;
}

tresult Handler::record(char kind, Vst::ParamID id, Vst::ParamValue v) {
    std::lock_guard lock(m_);
    edits_.push_back({kind, id, v, std::this_thread::get_id()});
    return kResultOk;
}

std::vector<Handler::Edit> Handler::edits() const {
    // Returns a copy made under the lock, so the caller can walk it while new edits arrive.
    std::lock_guard lock(m_);
    return edits_;
}

std::vector<Handler::Restart> Handler::restarts() const {
    std::lock_guard lock(m_);
    return restarts_;
}

void Handler::clear() {
    std::lock_guard lock(m_);
    restarts_.clear();
}

tresult PLUGIN_API Run_Loop::queryInterface(const TUID iid, void** obj) {
    return answer(this, iid, obj, Linux::IRunLoop::iid);
}

tresult PLUGIN_API Run_Loop::registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval) {
    if (!h) return kInvalidArgument;
    // The loop holds one reference per registration, given back in unregisterTimer. The interval
    // is ignored because timers run only through fire.
    h->addRef();
    timers_.push_back(h);
    return kResultOk;
}

tresult PLUGIN_API Run_Loop::unregisterTimer(Linux::ITimerHandler* h) {
    auto it = std::find(timers_.begin(), timers_.end(), h);
    if (it == timers_.end()) return kResultFalse;
    // Removes a single registration, so a handler added twice stays listed once. Its entry goes
    // before the release, which may destroy the handler.
    timers_.erase(it);
    h->release();
    return kResultOk;
}

void Run_Loop::fire() {
    // Iterates over a copy because onTimer may register or unregister timers, which would
    // invalidate iterators into the live list. Timers added during the pass first run on the next
    // one.
    const auto copy = timers_;
    for (auto* t : copy) t->onTimer();
}

tresult PLUGIN_API Run_Loop::registerEventHandler(Linux::IEventHandler* h, Linux::FileDescriptor fd) {
    if (!h) return kInvalidArgument;
    h->addRef();
    handlers_.emplace_back(h, fd);
    return kResultOk;
}

tresult PLUGIN_API Run_Loop::unregisterEventHandler(Linux::IEventHandler* h) {
    auto it = std::find_if(handlers_.begin(), handlers_.end(), [&](const auto& p) { return p.first == h; });
    if (it == handlers_.end()) return kResultFalse;
    handlers_.erase(it);
    h->release();
    return kResultOk;
}

void Run_Loop::fire_fds() {
    // Copied for the same reason as in fire: a callback may change the list.
    const auto copy = handlers_;
    for (const auto& [h, fd] : copy) h->onFDIsSet(fd);
}

tresult PLUGIN_API Plug_Frame::queryInterface(const TUID iid, void** obj) {
    // The run loop is a separate object reached through this one. With a null loop the request
    // falls through and is answered with kNoInterface.
    if (loop_ && is(iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(loop_);
        return kResultOk;
    }
    return answer(this, iid, obj, IPlugFrame::iid);
}

tresult PLUGIN_API Plug_Frame::resizeView(IPlugView* view, ViewRect* size) {
    if (!view || !size) return kInvalidArgument;
    // Recorded before the grant check, so refused requests are listed too.
    requests.emplace_back(size->getWidth(), size->getHeight());
    if (!grant) return kResultFalse;
    return view->onSize(size);
}

tresult PLUGIN_API Host_Context::queryInterface(const TUID iid, void** obj) {
    if (loop_ && is(iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(loop_);
        return kResultOk;
    }
    return answer(this, iid, obj, FUnknown::iid);
}

Module::Module(const std::string& so_path) {
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the plug-in's symbols out of later global lookups.
    handle_ = dlopen(so_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
    auto get = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle_, "GetPluginFactory"));
    // Any failure leaves the factory null, which is what ok() reports. The entry function must
    // succeed before the factory is requested.
    if (!entry || !get || !entry(handle_)) return;
    factory_ = get();
}

Module::~Module() {
    // The factory's code lives in the library, so it is released before the exit call and the
    // unload.
    if (factory_) factory_->release();
    if (handle_) {
        if (auto exit_fn = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"))) exit_fn();
        dlclose(handle_);
    }
}

void* Module::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

Instance::Instance(IPluginFactory* f, const TUID cid, FUnknown* context, Vst::IComponentHandler* handler) {
    void* obj = nullptr;
    if (!f || f->createInstance(cid, Vst::IComponent::iid, &obj) != kResultOk || !obj) return;
    component = static_cast<Vst::IComponent*>(obj);
    if (component->initialize(context) != kResultOk) return;
    obj = nullptr;
    // The processor and controller are queried from the component itself, each with its own
    // reference. One that is not offered stays null and makes ok() false.
    if (component->queryInterface(Vst::IAudioProcessor::iid, &obj) == kResultOk)
        processor = static_cast<Vst::IAudioProcessor*>(obj);
    obj = nullptr;
    if (component->queryInterface(Vst::IEditController::iid, &obj) == kResultOk)
        controller = static_cast<Vst::IEditController*>(obj);
    if (controller && handler) controller->setComponentHandler(handler);
}

Instance::~Instance() {
    // Teardown mirrors start in reverse: processing stops before the component is deactivated.
    if (started && processor) processor->setProcessing(false);
    if (started && component) component->setActive(false);
    if (controller) {
        // Detaches the handler first, so the controller keeps no pointer to an object the test
        // owns.
        controller->setComponentHandler(nullptr);
        controller->release();
    }
    if (processor) processor->release();
    if (component) {
        component->terminate();
        component->release();
    }
}

tresult Instance::start(double rate, int32 max_block) {
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, max_block, rate};
    tresult r = processor->setupProcessing(setup);
    if (r != kResultOk) return r;
    r = component->setActive(true);
    if (r != kResultOk) return r;
    // Set before setProcessing, so the destructor still deactivates the component if that last
    // step fails.
    started = true;
    return processor->setProcessing(true);
}

tresult Instance::process(float* const* in, float* const* out, int32 n, double tempo, Vst::IParameterChanges* changes,
                          int32 channels) {
    // One input and one output bus, each with the same channel count. These structures live on the
    // stack and are valid only during the call.
    Vst::AudioBusBuffers ib{}, ob{};
    ib.numChannels = channels;
    ib.channelBuffers32 = const_cast<float**>(in);
    ob.numChannels = channels;
    ob.channelBuffers32 = const_cast<float**>(out);
    Vst::ProcessContext ctx{};
    ctx.state = Vst::ProcessContext::kTempoValid;
    ctx.tempo = tempo;
    ctx.sampleRate = 48000.0;
    Vst::ProcessData d{};
    d.processMode = Vst::kRealtime;
    d.symbolicSampleSize = Vst::kSample32;
    d.numSamples = n;
    d.numInputs = 1;
    d.numOutputs = 1;
    d.inputs = &ib;
    d.outputs = &ob;
    d.inputParameterChanges = changes;
    d.processContext = &ctx;
    ob.silenceFlags = ~uint64_t{0};
    const tresult r = processor->process(d);
    out_silence_flags = ob.silenceFlags;
    return r;
}

std::vector<uint8_t> Instance::state() {
    Mem_Stream s;
    // A failed getState gives an empty vector.
    if (component->getState(&s) != kResultOk) return {};
    return s.data();
}

tresult Instance::set_state(const std::vector<uint8_t>& bytes, int32 max_read) {
    // Works on a copy starting at position 0; a positive max_read makes the plug-in cope with
    // short reads.
    Mem_Stream s(bytes, max_read);
    return component->setState(&s);
}

std::string chunk_text(const std::vector<uint8_t>& stream) {
    if (stream.size() < 4) return {};
    uint32_t n = 0;
    // The length is little-endian, so the highest byte is folded in first: 05 01 00 00 gives
    // 0x105, or 261.
    for (int k = 3; k >= 0; --k) n = (n << 8) | stream[static_cast<std::size_t>(k)];
    // Rejects a length beyond the remaining bytes. The size check above keeps this subtraction
    // from wrapping.
    if (n > stream.size() - 4) return {};
    return std::string(reinterpret_cast<const char*>(stream.data() + 4), n);
}

std::vector<uint8_t> with_chunk_text(const std::vector<uint8_t>& stream, const std::string& text) {
    const std::string old = chunk_text(stream);
    std::vector<uint8_t> out;
    const auto n = static_cast<uint32_t>(text.size());
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(n >> (8 * k)));
    out.insert(out.end(), text.begin(), text.end());
    // Everything after the old text is carried over unchanged: with 10 bytes of old text, the tail
    // starts at offset 14. The stream must hold at least the four length bytes.
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(4 + old.size()), stream.end());
    return out;
}

std::string with_value(std::string text, const std::string& key, const std::string& value) {
    const std::size_t data = text.find("\ndata:\n");
    const std::string needle = "\n  " + key + ": ";
    // Searching from the section header skips equal keys before it; without that header the whole
    // text is searched. The needle's newline and two spaces match only a whole key at that indent,
    // and a missing key leaves the text unchanged.
    const std::size_t at = text.find(needle, data == std::string::npos ? 0 : data);
    if (at == std::string::npos) return text;
    const std::size_t from = at + needle.size();
    const std::size_t to = text.find('\n', from);
    // Replaces up to the end of the line: key "gain" and value "2" turn "  gain: 0.5" into "
    // gain: 2". On a last line without a newline, the count is clamped to the end of the text.
    return text.replace(from, to - from, value);
}

} // namespace vst3host
