#include "plugin/Plugin_Instance.h"

#include "core/Core_Startup.h"
#include "engine/LIM_CORE.h"
#include "foundation/Debug_Log.h"
#include "platform/File_Size_Signal.h"
#include "foundation/Files.h"
#include "product/ORVA.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>

namespace QEV::PLUG {

namespace {

// With the "IPL_AudioPlugin::..." texts, the log's stable trace vocabulary.
constexpr const char* k_log = "iplug2";

/// Serialises instance creation across the module (hosts may create
/// instances from several threads; the core's start-up shares the data
/// folders and the log). A function-local static: made once, thread-safe,
/// destroyed when the module unloads.
std::mutex& creation_mutex() {
    static std::mutex m;
    return m;
}

/// Holds the core's update timer (timer 0) still while the main thread
/// writes many core parameters at once: the update procedures read those
/// parameters on the timer's thread, and a whole load stays one piece rather
/// than one hold of the core's parameter lock per edit. The timer goes on at
/// the end (on its own thread, kept meanwhile) and runs the updates the
/// writes marked. Never used while the parameter lock is held (holding the
/// timer waits for its tick).
class Update_Pause {
public:
    explicit Update_Pause(CORE::Core& core) : core_(core) {
        running_ = core_.timers().hold_timer(CORE::Core::k_timer_update);
    }
    ~Update_Pause() {
        if (running_) core_.timers().release_timer(CORE::Core::k_timer_update);
    }
    Update_Pause(const Update_Pause&) = delete;
    Update_Pause& operator=(const Update_Pause&) = delete;

private:
    CORE::Core& core_;
    bool running_ = false;
};

/// The common data folder the skin is read from (empty: the user's).
std::mutex& skin_data_mutex() {
    static std::mutex m;
    return m;
}
std::string& skin_data_folder() {
    static std::string folder;
    return folder;
}

/// Points the skin folders (skin, its resources, fonts, shaders) at the
/// module's own data when it holds the current skin: the UI then matches the
/// binary it ships with, whatever older copy the user's data folder holds.
/// The user's data folder keeps everything else.
void use_module_skin(CORE::Core& core) {
    std::string data;
    {
        std::lock_guard lock(skin_data_mutex());
        data = skin_data_folder();
    }
    if (data.empty()) return;
    const sz::string root = core.folder(CORE::root_dir);
    const sz::string& skin = core.folder(CORE::current_skin_dir);
    if (root.empty() || skin.size() <= root.size() || skin.compare(0, root.size(), root) != 0) return;
    if (!dir_exists(sz::string(data) + skin.substr(root.size()))) return;
    auto& f = core.info.folders;
    for (CORE::Folder d : {CORE::skin_dir, CORE::current_skin_dir, CORE::skin_res_dir, CORE::font_dir, CORE::shader_dir}) {
        sz::string& path = f[static_cast<std::size_t>(d)];
        if (path.size() >= root.size() && path.compare(0, root.size(), root) == 0)
            path = sz::string(data) + path.substr(root.size());
    }
    dlog().print_tag("path", 0, "skin path: [%s]", core.folder(CORE::current_skin_dir).c_str());
}

/// The host parameters of a core's table (null: no core parameters), built
/// once for every core whose table was copied from the same declared table:
/// the exported parameters of such tables are alike.
std::shared_ptr<const std::vector<Host_Param>> host_params(const PRM::Param_Table* table, int32_t n) {
    struct Shared {
        std::mutex mutex;
        std::weak_ptr<const void> declared_from;
        std::weak_ptr<const std::vector<Host_Param>> params;
    };
    static Shared shared;
    const std::shared_ptr<const void> from = table ? table->declared_from : nullptr;
    if (from) {
        std::lock_guard lock(shared.mutex);
        if (shared.declared_from.lock() == from)
            if (auto alive = shared.params.lock(); alive && static_cast<int32_t>(alive->size()) == k_orva_config.param_count)
                return alive;
    }
    const int32_t count = k_orva_config.param_count;
    auto made = std::make_shared<std::vector<Host_Param>>();
    made->reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        made->push_back(table && i < n ? Host_Param::from_core(table->at(static_cast<uint32_t>(i)))
                                       : Host_Param::placeholder(i));
    if (from) {
        std::lock_guard lock(shared.mutex);
        shared.declared_from = from;
        shared.params = made;
    }
    return made;
}

void copy_channel(const float* src, float* dst, int32_t frames) noexcept {
    if (src && dst && src != dst) std::memmove(dst, src, static_cast<std::size_t>(frames) * sizeof(float));
}

} // namespace

void keep_standard_output_free() noexcept {
    // A host's console shows a plug-in's errors and warnings; its other
    // diagnostic lines (one set per instance) go to its log files, and to
    // the console only for the tags the debug configuration enables.
    dlog().set_echo_console(Debug_Log::Console::errors_only);
    dlog().set_line_console(Debug_Log::Console::standard_error);
}

void set_module_skin_data(std::string common_data) {
    std::lock_guard lock(skin_data_mutex());
    skin_data_folder() = std::move(common_data);
}

std::unique_ptr<Plugin_Instance> Plugin_Instance::create(int32_t host_kind) noexcept {
    try {
        std::lock_guard lock(creation_mutex());
        // One guard for the start-up's many log lines and file writes, and
        // its log lines written a few writes at the end.
        const File_Size_Signal_Block file_size_guard;
        const Debug_Log::Line_Batch log_lines;
        std::unique_ptr<Plugin_Instance> p(new Plugin_Instance());
        p->start_core(host_kind);
        return p;
    } catch (const std::exception& e) {
        dlog().print_tag(k_log, 0, "error: the plug-in instance could not be created [%s]", e.what());
    } catch (...) {
        dlog().print_tag(k_log, 0, "error: the plug-in instance could not be created");
    }
    return nullptr;
}

Plugin_Instance::Plugin_Instance()
    : params_(std::make_shared<const std::vector<Host_Param>>()), sample_rate_(k_orva_config.start_sample_rate),
      block_size_(k_orva_config.start_block_size) {}

void Plugin_Instance::start_core(int32_t host_kind) {
    auto& log = dlog();
    if (log.is_enabled("ORVA.IPL.PLUG.CREATE", 1)) log.print_tag(k_log, 0, "ORVA_IPL_AudioPlugin()");
    core_ = std::make_unique<CORE::IMPL::ORVA>(CORE::Deliverable{0, host_kind});
    CORE::Start_Hooks hooks;
    hooks.plugin_host = this;
    hooks.after_paths = use_module_skin;
    core_ready_ = CORE::start_core(*core_, hooks);
    if (!core_ready_)
        log.print_tag(k_log, 0,
                      "error: the product data was not found; the plug-in passes audio through unchanged");

    const int32_t n = core_ready_ ? core_->params().count_params_of_kind(0) : 0;
    if (log.is_enabled("ORVA.IPL.PLUG.CREATE", 1)) log.print_tag(k_log, 1, "plug-in param num = %d", n);
    if (core_ready_ && n != k_orva_config.param_count)
        log.print_tag(k_log, 0, "warning: the core exports %d parameters, the plug-in declares %d", n,
                      k_orva_config.param_count);

    // The host always sees the configured count, so saved projects keep
    // their parameter ids whatever this start found.
    params_ = host_params(core_ready_ ? &core_->params() : nullptr, n);
    core_param_count_ = n;
    tempo_index_ = core_ready_ ? core_->params().find_index("host_tempo", false) : -1;
    if (tempo_index_ >= 0 && core_->params().at(static_cast<uint32_t>(tempo_index_)).type != PRM::Param::k_float)
        tempo_index_ = -1;
    bypass_.store(false, std::memory_order_release);
}

Plugin_Instance::~Plugin_Instance() {
    auto& log = dlog();
    if (log.is_enabled("IPL.PLUG.CLOSE", 1)) {
        log.print_tag(k_log, 0, "~IPL_AudioPlugin()");
        if (core_) log.print_tag(k_log, 1, "instance id = %d", core_->instance_id());
    }
    if (core_) {
        const File_Size_Signal_Block file_size_guard;
        const Debug_Log::Line_Batch log_lines;
        CORE::close_core_ui(*core_, [this] {
            if (!editor_.close) return;
            try {
                editor_.close();
            } catch (...) {
            }
        });
        // A failed save is logged by the core; a host has no one to tell.
        (void)CORE::close_core(*core_);
    }
    core_.reset();
}

double Plugin_Instance::param_value(int32_t i) const noexcept {
    if (i < 0 || i >= param_count()) return 0.0;
    const Host_Param& h = (*params_)[static_cast<std::size_t>(i)];
    if (i >= core_param_count_) return h.def;
    const PRM::Param& p = core_->params().at(static_cast<uint32_t>(i));
    double v = h.def;
    if (p.type == PRM::Param::k_list) v = static_cast<double>(p.cur.list_index);
    else if (p.type == PRM::Param::k_float) v = static_cast<double>(p.cur.value);
    // As the host's range and steps hold it.
    return h.from_normalized(h.to_normalized(v));
}

void Plugin_Instance::send_param_to_host(int32_t i, double plain) {
    if (i < 0 || i >= param_count() || !hooks_.param_edited) return;
    const Host_Param& h = (*params_)[static_cast<std::size_t>(i)];
    hooks_.param_edited(i, h.from_normalized(h.to_normalized(plain)));
}

void Plugin_Instance::prepare_data() noexcept {
    if (!core_ready_ || core_->data_folders_ready()) return;
    try {
        const File_Size_Signal_Block file_size_guard;
        const Debug_Log::Line_Batch log_lines;
        (void)core_->prepare_data_folders();
    } catch (...) {
        dlog().print_tag(k_log, 0, "error: the data folders could not be readied");
    }
}

const double Plugin_Instance::k_max_sample_rate = DSP::LIM_CORE::k_max_sample_rate;

bool Plugin_Instance::setup_processing(double rate, int32_t max_block) noexcept {
    if (!std::isfinite(rate) || rate <= 0.0 || rate > k_max_sample_rate || max_block < 0) return false;
    prepare_data();
    try {
        auto& log = dlog();
        sample_rate_.store(rate, std::memory_order_release);
        block_size_.store(max_block, std::memory_order_release);
        const bool detail = log.is_enabled("IPL.PLUG.RESET", 1);
        if (detail) {
            log.print_tag(k_log, 0, "IPL_AudioPlugin::OnReset()");
            log.print_tag(k_log, 1, "host buf size = %d", max_block);
            log.print_tag(k_log, 1, "cur buf size (plg) = %d", core_->audio.host_block_size);
            log.print_tag(k_log, 1, "host sample rate = %g", rate);
        }
        core_->set_audio_sample_rate(rate);
        bool reconfigure = false;
        {
            std::lock_guard lock(core_->audio_mutex);
            if (max_block != core_->audio.host_block_size) {
                core_->audio.prev_host_block_size = core_->audio.host_block_size;
                core_->audio.host_block_size = max_block;
                reconfigure = true;
            }
            // A host that gives no largest block (0, the size an instance
            // starts with) changes no size, but the instance still has no
            // buffers: the core gives it buffers of its default size.
            if (core_->audio_work.capacity() < 1) reconfigure = true;
        }
        if (reconfigure) core_->call_on_audio_config();
        return true;
    } catch (...) {
        dlog().print_tag(k_log, 0, "error: processing set-up failed");
        return false;
    }
}

void Plugin_Instance::process(const float* const* in, int32_t in_channels, float* const* out, int32_t out_channels,
                              int32_t frames, double tempo_bpm) noexcept {
    if (!in || !out || in_channels < 2 || out_channels < 2) return;
    if (!in[0] || !in[1] || !out[0] || !out[1]) return;
    if (frames <= 0) return;
    if (bypass_.load(std::memory_order_acquire)) {
        copy_channel(in[0], out[0], frames);
        copy_channel(in[1], out[1], frames);
        return;
    }
    published_tempo_.store(tempo_bpm, std::memory_order_relaxed);
    core_->audio_proc(in, out, frames);
}

void Plugin_Instance::set_latency(int32_t samples) {
    published_latency_.store(samples, std::memory_order_release);
}

Main_Thread_Result Plugin_Instance::run_main_thread_tasks(Latency_Report report) noexcept {
    Main_Thread_Result r;
    try {
        if (tempo_index_ >= 0) {
            const double tempo = published_tempo_.load(std::memory_order_relaxed);
            PRM::Param& p = core_->params().at(static_cast<uint32_t>(tempo_index_));
            // Clamped as the parameter clamps (NaN becomes the minimum); the
            // parameter is written only on a change (or before its first sync).
            float v = static_cast<float>(tempo);
            if (std::isnan(v) || v < p.min) v = p.min;
            else if (v > p.max) v = p.max;
            if (v != p.cur.value || !p.synced) {
                Update_Pause pause(*core_);
                p.set_value(v);
                core_->flush_param_changes(tempo_index_, CORE::k_src_ui);
                r.tempo_changed = true;
            }
        }
        const int32_t latency = latency_for_parameters();
        if (latency != reported_latency_.load(std::memory_order_relaxed)) {
            reported_latency_.store(latency, std::memory_order_release);
            auto& log = dlog();
            if (log.is_enabled("IPL.PLUG.SET.LATENCY", 1))
                log.print_tag(k_log, 0, "IPL_AudioPlugin::set_latency(%d)", latency);
            if (report == Latency_Report::tell_host && hooks_.latency_changed) {
                hooks_.latency_changed(latency);
                r.latency_reported = true;
            }
        }
    } catch (...) {
        dlog().print_tag(k_log, 0, "error: a main-thread task failed");
    }
    return r;
}

int32_t Plugin_Instance::latency_for_parameters() const noexcept {
    if (!core_ready_) return 0;
    try {
        return core_->latency_for(sample_rate());
    } catch (...) {
        return reported_latency_.load(std::memory_order_relaxed);
    }
}

bool Plugin_Instance::save_state(Byte_Buffer& buf) noexcept {
    try {
        auto& log = dlog();
        const bool detail = log.is_enabled("IPL.PLUG.GET.CHUNK", 1);
        if (detail) {
            log.print_tag(k_log, 0, "GET CHUNK");
            log.print_tag(k_log, 1, "instance id = %d", core_->instance_id());
        }
        if (!core_ready_) return false;
        sz::string text;
        if (!core_->get_state_string(text)) {
            if (detail) log.print_tag(k_log, 1, "failed to make state yaml string");
            return false;
        }
        const std::size_t before = buf.size();
        if (!append_chunk(buf, std::string_view(text.data(), text.size()))) {
            buf.resize(before);
            return false;
        }
        if (detail)
            log.print_tag(k_log, 1, "size = %d | %d (bytes)", static_cast<int32_t>(buf.size()),
                          static_cast<int32_t>(text.size()));
        return true;
    } catch (...) {
        dlog().print_tag(k_log, 0, "error: the state could not be written");
        return false;
    }
}

int64_t Plugin_Instance::load_state(const uint8_t* data, std::size_t size, int64_t pos, bool* applied) noexcept {
    if (applied) *applied = false;
    try {
        auto& log = dlog();
        const bool detail = log.is_enabled("IPL.PLUG.SET.CHUNK", 1);
        if (detail) {
            log.print_tag(k_log, 0, "SET CHUNK (%lld)", static_cast<long long>(pos));
            log.print_tag(k_log, 1, "instance id = %d", core_->instance_id());
        }
        const Chunk_View chunk = read_chunk(data, size, pos);
        if (detail)
            log.print_tag(k_log, 1, "size = %lld | %lld (bytes)", static_cast<long long>(size),
                          static_cast<long long>(chunk.end));
        if (chunk.end < 0) {
            log.print_tag(k_log, 0, "error: the state chunk is damaged (length outside the data); nothing loaded");
            return -1;
        }
        if (!core_ready_) return chunk.end;
        prepare_data(); // the state names files of the data folders
        bool ok = false;
        {
            Update_Pause pause(*core_);
            ok = core_->set_state_string(chunk.text);
        }
        if (applied) *applied = ok;
        if (!ok) log.print_tag(k_log, 0, "error: the state chunk was refused; nothing loaded");
        return chunk.end;
    } catch (...) {
        dlog().print_tag(k_log, 0, "error: the state chunk could not be read; nothing loaded");
        return -1;
    }
}

} // namespace QEV::PLUG
