// The audio entry: noise floor, take-over of pending DSP changes, the engine
// block, the DSP load, the level meters and the output safety stage; and the
// buffer sizing that prepares all of it off the audio thread.

#include "core/Core.h"
#include "foundation/Thread_Role.h"

#include "foundation/Debug_Log.h"

#include <algorithm>
#include <cstring>

namespace QEV::CORE {
namespace {

/// Scale of the uniform noise added to the input: about -200 dBFS, enough to
/// keep recursive filters out of the denormal range.
constexpr double k_noise_scale = 1e-10;

constexpr const char* k_buffer_mode_names[] = {"Off", "Buffered", "Auto"};

const char* buffer_mode_name(int32_t mode) {
    return mode >= 0 && mode < 3 ? k_buffer_mode_names[mode] : "?";
}

/// Input to output for the path without an engine; a missing input channel
/// reads as silence. [audio-thread]
void copy_through(const float* const* in, float* const* out, int32_t n) noexcept {
    if (!out || n < 1) return;
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(float);
    for (int c = 0; c < 2; ++c) {
        float* dst = out[c];
        if (!dst) continue;
        const float* src = in ? in[c] : nullptr;
        if (!src) std::memset(dst, 0, bytes);
        else if (src != dst) std::memmove(dst, src, bytes);
    }
}

/// True when a parameter reads as "on": a continuous value of exactly 1, or
/// list index 1.
bool param_is_on(const PRM::Param& p) noexcept {
    if (p.type == PRM::Param::k_float) return p.cur.value == 1.0f;
    if (p.type == PRM::Param::k_list) return p.cur.list_index == 1;
    return false;
}

} // namespace

void Core::audio_proc(const float* const* in, float* const* out, int32_t frames) noexcept {
    const util::Audio_Thread_Scope audio_thread;
    std::lock_guard lock(audio_mutex);
    audio_proc_locked(in, out, frames);
}

void Core::audio_proc_device(const float* const* in, float* const* out, int32_t frames,
                             int32_t device_block) noexcept {
    std::lock_guard lock(audio_mutex);
    if (device_block >= 0) {
        audio.prev_device_block_size = audio.device_block_size;
        audio.device_block_size = device_block;
        request_audio_config(); // the reconfiguration runs on timer 0
    }
    audio_proc_locked(in, out, frames);
}

void Core::audio_proc_locked(const float* const* in, float* const* out, int32_t frames) noexcept {
    const int32_t n = frames > 0 ? frames : 0;
    DSP::I_DSP* dsp = dsp_;
    const int32_t capacity = audio_work.capacity();
    if (!dsp || capacity < 1) {
        copy_through(in, out, n);
        ++audio.entry_count;
        return;
    }
    dsp->set_busy();
    bool bypass = false;
    if (bypass_index_ >= 0 && bypass_index_ < params_.size())
        bypass = param_is_on(params_.at(static_cast<uint32_t>(bypass_index_)));

    const int32_t groups = dsp->group_count();
    for (int32_t g = 0; g < groups; ++g) sync_dsp_ctx(*dsp, g);
    post_proc_sync();

    if (n > capacity) audio_events.split_blocks.fetch_add(1, std::memory_order_relaxed);
    int32_t done = 0;
    do {
        const int32_t m = std::min(n - done, capacity);
        run_audio_block(in, out, done, m, bypass);
        done += m;
    } while (done < n);

    dsp->clear_busy();
    ++audio.entry_count;
}

void Core::run_audio_block(const float* const* in, float* const* out, int32_t offset, int32_t n,
                           bool bypass) noexcept {
    float* const work_in[2] = {audio_work.work(Audio_Work::k_in_left), audio_work.work(Audio_Work::k_in_right)};
    float* const work_out[2] = {audio_work.work(Audio_Work::k_out_left), audio_work.work(Audio_Work::k_out_right)};
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(float);

    // The engine works on a copy, so host buffers are never written before
    // the safety stage has read the input, even when input and output are
    // the same memory.
    for (int c = 0; c < 2; ++c) {
        const float* src = in && in[c] ? in[c] + offset : nullptr;
        if (src) std::memcpy(work_in[c], src, bytes);
        else std::memset(work_in[c], 0, bytes);
    }
    for (int32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double u = noise.next();
            work_in[c][i] = static_cast<float>(static_cast<double>(work_in[c][i]) + u * k_noise_scale);
        }
    }

    audio.dsp_block_size = n;
    const DSP::DSP_IO dsp_in{{work_in[0], work_in[1]}};
    DSP::DSP_IO dsp_out{{work_out[0], work_out[1]}};
    DSP::DSP_TAPS taps;
    for (int j = 0; j < DSP::DSP_TAPS::k_count; ++j) taps.tap[j] = audio_work.tap(j);

    dsp_stopwatch.start();
    dsp_->process(dsp_in, dsp_out, taps, n, bypass);
    dsp_stopwatch.stop();
    const double rate = audio.sample_rate;
    double load = 0.0;
    if (rate > 0.0) {
        const double period = std::max(static_cast<double>(n) / rate, 1e-6);
        load = std::min(dsp_stopwatch.get(Stopwatch::k_seconds) / period, 1.0);
    }
    dsp_load = load;

    update_audio_meters(n);
    ++audio.block_count;
    audio.frame_count += n;
    if (n < 1) return;

    const Safety_Result r = safety.process(work_in, work_out, n, rate);
    if (r.acted) {
        audio_events.safety_invalid.store(r.invalid, std::memory_order_relaxed);
        audio_events.safety_ratio.store(r.ratio, std::memory_order_relaxed);
        audio_events.safety_in_rms.store(r.in_rms, std::memory_order_relaxed);
        audio_events.safety_out_rms.store(r.out_rms, std::memory_order_relaxed);
        audio_events.safety_out_max.store(r.out_max_abs, std::memory_order_relaxed);
        audio_events.safety_count.fetch_add(1, std::memory_order_release);
    }
    if (!out) return;
    for (int c = 0; c < 2; ++c)
        if (out[c]) std::memcpy(out[c] + offset, work_out[c], bytes);
}

DSP::Take_Over Core::sync_dsp_ctx(DSP::I_DSP& dsp, int32_t g) noexcept {
    const DSP::Take_Over r = dsp.take_over(g);
    switch (r) {
    case DSP::Take_Over::conf: audio_events.take_over_conf.fetch_add(1, std::memory_order_relaxed); break;
    case DSP::Take_Over::prop: audio_events.take_over_prop.fetch_add(1, std::memory_order_relaxed); break;
    case DSP::Take_Over::deferred: audio_events.take_over_deferred.fetch_add(1, std::memory_order_relaxed); break;
    case DSP::Take_Over::none: break;
    }
    return r;
}

bool Core::prepare_audio_buffers(int32_t size, int32_t tap_count) {
    // Only the update side changes the tables (one writer at a time through
    // this lock, which the audio thread never takes), so their sizes are read
    // here without the core audio mutex. Everything that allocates runs
    // before the mutex is taken; under it the tables are only swapped, and
    // the old ones are freed after it is released.
    std::lock_guard writer(audio_buffers_mutex_);
    const int32_t old = audio_work.capacity();
    const int32_t taps = std::max({tap_count, audio_work.tap_count(), DSP::DSP_TAPS::k_count});
    Audio_Work grown;
    bool ok = true;
    const bool grow = std::min(size, Audio_Work::k_max_capacity) > old || taps > audio_work.tap_count();
    if (grow) ok = grown.prepare(std::max(size, old), taps);
    const int32_t capacity = grow && ok ? grown.capacity() : old;
    if (dsp_) ok = dsp_->stage_block_size(capacity) && ok;
    {
        std::lock_guard lock(audio_mutex);
        if (grow && grown.capacity() > 0) audio_work.swap(grown);
        if (dsp_) dsp_->commit_block_size();
    }
    auto& log = dlog();
    if (audio_work.capacity() != old && log.is_enabled("CORE.AUDIO.SYNC.IO.BUF", 1)) {
        log.print(0, "Core::prepare_audio_buffers()");
        log.print(1, "%d -> %d", old, audio_work.capacity());
    }
    if (!ok)
        log.print_tag("core-audio", 0, "error: no audio buffers for blocks of %d samples and %d taps; keeping %d",
                      size, taps, audio_work.capacity());
    return ok;
}

bool Core::set_audio_proc_buf_size(int32_t size) { return prepare_audio_buffers(size, 0); }

bool Core::set_num_dsp_taps(int32_t count) { return prepare_audio_buffers(0, count); }

void Core::sync_buf_prop() {
    auto& log = dlog();
    const bool detail = log.is_enabled("CORE.AUDIO.SYNC.PROP", 1);
    if (detail) {
        log.print(0, "Core::sync_buf_prop()");
        if (audio_io) log.print(1, "cur host buf size (app) = %d", audio.device_block_size);
        else log.print(1, "cur host buf size (plg) = %d", audio.host_block_size);
        log.print(1, "req buf mode = [%s][%d]", buffer_mode_name(audio.requested_buffer_mode),
                  audio.requested_buffer_mode);
    }
    int32_t mode = 0, size = 0;
    {
        std::lock_guard lock(audio_mutex);
        audio.active_buffer_mode = audio.requested_buffer_mode;
        mode = audio.active_buffer_mode;
        size = audio_io ? audio.device_block_size : audio.host_block_size;
    }

    if (mode == 0) {
        // Sized and handed to the product without the mutex: both allocate
        // or log, and the audio thread must not wait on either.
        if (detail) log.print(1, "buf mode = [%s][%d]", buffer_mode_name(mode), mode);
        // Buffers for a host that gives no block size have the default size.
        prepare_audio_buffers(size <= 0 && audio_work.capacity() < 1 ? k_default_audio_block : size, 0);
        update_dsp_buf_size(mode, size);
    }
    update_audio_io_text();
}

void Core::notify_latency(int32_t samples) {
    if (plugin_host) plugin_host->set_latency(samples);
}

void Core::update_audio_meters(int32_t n) noexcept {
    if (!meters_ready.load(std::memory_order_acquire)) return;
    if (!ui_wnd() || !ui_ready()) return;
    if (meters.empty() || meter_snapshots.size() != meters.size()) return;
    bool news = false;
    for (std::size_t i = 0; i < meters.size(); ++i) {
        Vum_Ballistics& m = meters[i];
        if (!m.active) continue;
        Vum_Snapshot fresh;
        m.reset();
        if (m.kind != 0) {
            m.update_value(dsp_load, n, fresh);
        } else {
            const float* tap = audio_work.tap(m.tap_index);
            if (!tap) continue;
            m.update_block(tap, n, fresh);
        }
        // A ready report stays ready until the UI takes it, so blocks shorter
        // than a UI frame lose none.
        // Only a report that differs from the last one of its kind is news,
        // so a meter resting at silence wakes nobody.
        Vum_Snapshot& s = meter_snapshots[i];
        if (fresh.meter.ready) {
            news = news || !s.meter_seen || !same_levels(fresh.meter, s.meter);
            s.meter = fresh.meter;
            s.meter_seen = true;
        }
        if (fresh.text.ready) {
            news = news || !s.text_seen || !same_levels(fresh.text, s.text);
            s.text = fresh.text;
            s.text_seen = true;
        }
    }
    // One store per block, read by timer 0 (which wakes the UI's loop) and
    // the UI thread (which then takes the snapshots).
    if (news) meter_news_.store(true, std::memory_order_release);
}

bool Core::take_meter_snapshot(int32_t i, Vum_Snapshot& out) {
    std::lock_guard lock(audio_mutex);
    if (i < 0 || static_cast<std::size_t>(i) >= meter_snapshots.size()) return false;
    Vum_Snapshot& s = meter_snapshots[static_cast<std::size_t>(i)];
    out = s;
    s.meter.ready = false;
    s.text.ready = false;
    return true;
}

void Core::let_meters_fall() {
    {
        std::lock_guard lock(audio_mutex);
        if (meter_snapshots.size() != meters.size()) return;
        for (std::size_t i = 0; i < meters.size(); ++i) {
            Vum_Ballistics& m = meters[i];
            if (!m.active) continue;
            // No block runs the ballistics now: the reset is carried out here.
            m.reset_requested = true;
            m.reset();
            Vum_Report silent;
            silent.ready = true;
            Vum_Snapshot& s = meter_snapshots[i];
            s.meter = silent;
            s.text = silent;
            s.meter_seen = s.text_seen = true;
        }
    }
    meter_news_.store(true, std::memory_order_release);
}

void Core::reset_vum(int32_t i) {
    std::lock_guard lock(audio_mutex);
    if (i < 0 || static_cast<std::size_t>(i) >= meters.size()) return;
    meters[static_cast<std::size_t>(i)].reset_requested = true;
}

int32_t Core::find_vum(std::string_view text) const {
    for (std::size_t i = 0; i < meter_names.size(); ++i) {
        const std::string_view name = as_view(meter_names[i]);
        if (!name.empty() && text.find(name) != std::string_view::npos) return static_cast<int32_t>(i);
    }
    return -1;
}

void Core::log_audio_events() {
    auto& log = dlog();
    const uint32_t fired = audio_events.safety_count.load(std::memory_order_acquire);
    if (fired != logged_safety_) {
        // One line per 1024 firings: the first, the 1025th, ...
        const uint32_t next_printed = (logged_safety_ + 1023u) / 1024u * 1024u;
        if (next_printed < fired && log.is_enabled("CORE.AUDIO.SAFETY", 1))
            log.print(0, "audio safety: invalid=%d ratio=%g (in_rms=%g out_rms=%g) out_max_abs=%g",
                      audio_events.safety_invalid.load(std::memory_order_relaxed) ? 1 : 0,
                      static_cast<double>(audio_events.safety_ratio.load(std::memory_order_relaxed)),
                      static_cast<double>(audio_events.safety_in_rms.load(std::memory_order_relaxed)),
                      static_cast<double>(audio_events.safety_out_rms.load(std::memory_order_relaxed)),
                      static_cast<double>(audio_events.safety_out_max.load(std::memory_order_relaxed)));
        logged_safety_ = fired;
    }
    const uint32_t counts[3] = {audio_events.take_over_conf.load(std::memory_order_relaxed),
                                audio_events.take_over_prop.load(std::memory_order_relaxed),
                                audio_events.take_over_deferred.load(std::memory_order_relaxed)};
    if (counts[0] != logged_take_overs_[0] || counts[1] != logged_take_overs_[1] ||
        counts[2] != logged_take_overs_[2]) {
        if (log.is_enabled("CORE.DSP.SYNC.CTX", 1))
            log.print(0, "SYNC CTX: conf = %u, prop = %u, deferred = %u", counts[0] - logged_take_overs_[0],
                      counts[1] - logged_take_overs_[1], counts[2] - logged_take_overs_[2]);
        for (int k = 0; k < 3; ++k) logged_take_overs_[k] = counts[k];
    }
}

} // namespace QEV::CORE
