/*
 * Plays the host for a plug-in under test. A Module loads the shared library and finds its entry,
 * a Host supplies the callback tables, and a Session ties both to one initialised instance.
 * Callbacks mostly count or queue what the plug-in asks for; the queued work happens later, when a
 * test calls run_main_loop or run_gui. The C tables carry a pointer back to their owning object,
 * in host_data or ctx, so a Host, stream or event list must stay at its address while the plug-in
 * can reach it. Streams, event lists and audio blocks supply the data for save, load and process
 * calls.
 */
#include "Clap_Test_Host.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace claptest {

void use_temporary_xdg_folders() {
    // Static, so the folder is made on the first call and lasts until the program ends; every
    // later session shares it and whatever earlier ones left there.
    static testsupport::Temp_Dir dir;
    // The skin files the core reads at start-up (the product's skin comes
    // with the editor; the data folders hold only what the core needs).
    dir.write("data/Vantrel/product/ORVA/skin/default/colors.yaml", "base:\n  bg: [\"#000\", \"#111\"]\n");
    dir.write("data/Vantrel/product/ORVA/skin/default/ui.yaml", "ui:\n  aspect: 1.6\n");
    // The last argument replaces values already set in the environment, so the user's own folders
    // are out of reach. This has to run before the module's entry is initialised.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
}

// ---- Module ----------------------------------------------------------------

Module::Module(std::string file) : file_(std::move(file)) {
    // RTLD_NOW makes an unresolved symbol fail here instead of at its first call, and RTLD_LOCAL
    // keeps the module's symbols from serving libraries loaded later.
    handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        ADD_FAILURE() << "dlopen: " << dlerror();
        return;
    }
    // Stays null when the symbol is missing, as it does after a failed load; init then returns
    // false and factory returns null.
    entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
}

Module::~Module() {
    // Leaves entry, factory and plug-in pointers dangling, so instances must be destroyed and the
    // entry deinitialised before this runs.
    if (handle_ != nullptr) dlclose(handle_);
}

const char* Module::path() { return ORVA_CLAP_MODULE; }

void Host::run_gui(const clap_plugin_t* plugin) {
    // The three extension pointers are used only when there is something to deliver, so an
    // instance that registered nothing may lack them.
    const auto* fd = static_cast<const clap_plugin_posix_fd_support_t*>(
        plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    const auto* timer =
        static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    // Both loops walk copies, because a callback may register or unregister descriptors or timers
    // and so change the vectors. The timer's period is ignored: each call to run_gui fires every
    // listed timer once.
    for (int f : std::vector<int>(fds)) fd->on_fd(plugin, f, CLAP_POSIX_FD_READ);
    for (const auto& t : std::vector<std::pair<clap_id, uint32_t>>(timers)) timer->on_timer(plugin, t.first);
    // The queue is taken and emptied before any size is applied, so a resize requested from within
    // set_size waits for the next run_gui call.
    const auto sizes = std::move(pending_sizes_);
    pending_sizes_.clear();
    for (const auto& [w, h] : sizes) gui->set_size(plugin, w, h);
}

bool Module::init() const { return entry_ != nullptr && entry_->init(file_.c_str()); }

const clap_plugin_factory_t* Module::factory() const {
    if (entry_ == nullptr) return nullptr;
    return static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

// ---- Host ------------------------------------------------------------------

Host::Host() {
    host_.clap_version = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
    // Every callback finds its Host through this pointer; the lambdas capture nothing, since only
    // then do they convert to the C function pointers the tables need.
    host_.host_data = this;
    host_.name = "orva test host";
    host_.vendor = "Vantrel";
    host_.url = "https://vantrel.example";
    host_.version = "1.0.0";
    host_.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
        Host& me = self(h);
        // Looked up on each query, so a test can clear offer_extensions after construction to play
        // a host without extensions, as long as it does so before the plug-in asks.
        if (!me.offer_extensions || id == nullptr) return nullptr;
        if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &me.latency_;
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &me.params_;
        if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &me.state_;
        if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0) return &me.thread_check_;
        if (std::strcmp(id, CLAP_EXT_LOG) == 0) return &me.log_;
        if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &me.gui_;
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &me.timer_;
        if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &me.fd_;
        return nullptr;
    };
    gui_.resize_hints_changed = [](const clap_host_t*) {};
    gui_.request_resize = [](const clap_host_t* h, uint32_t w, uint32_t ht) {
        Host& me = self(h);
        me.resize_requests.emplace_back(w, ht);
        // The granted size is only queued; calling set_size here would re-enter the plug-in while
        // it is still inside its own request. A refused request is still recorded in
        // resize_requests.
        if (me.grant_resize) me.pending_sizes_.emplace_back(w, ht);
        return me.grant_resize;
    };
    gui_.request_show = [](const clap_host_t*) { return true; };
    gui_.request_hide = [](const clap_host_t*) { return true; };
    gui_.closed = [](const clap_host_t*, bool) {};
    timer_.register_timer = [](const clap_host_t* h, uint32_t period, clap_id* id) {
        Host& me = self(h);
        me.check_main_thread();
        if (id == nullptr) return false;
        *id = me.next_timer_++;
        // Ids start at 1 and are not reused after a timer is removed, so a stale id cannot match a
        // newer timer.
        me.timers.emplace_back(*id, period);
        return true;
    };
    timer_.unregister_timer = [](const clap_host_t* h, clap_id id) {
        Host& me = self(h);
        for (auto it = me.timers.begin(); it != me.timers.end(); ++it)
            if (it->first == id) {
                me.timers.erase(it);
                return true;
            }
        return false;
    };
    fd_.register_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
        self(h).fds.push_back(fd);
        return true;
    };
    fd_.modify_fd = [](const clap_host_t*, int, clap_posix_fd_flags_t) { return true; };
    fd_.unregister_fd = [](const clap_host_t* h, int fd) {
        Host& me = self(h);
        // Removes the first match only: a descriptor registered twice stays watched until it is
        // unregistered twice. An unknown descriptor gives false.
        for (auto it = me.fds.begin(); it != me.fds.end(); ++it)
            if (*it == fd) {
                me.fds.erase(it);
                return true;
            }
        return false;
    };
    // These three counters are atomic and make no thread check, since CLAP lets a plug-in send
    // these requests from any thread.
    host_.request_restart = [](const clap_host_t* h) { ++self(h).restart_requests; };
    host_.request_process = [](const clap_host_t* h) { ++self(h).process_requests; };
    host_.request_callback = [](const clap_host_t* h) { ++self(h).callback_requests; };
    latency_.changed = [](const clap_host_t* h) {
        Host& me = self(h);
        me.check_main_thread();
        ++me.latency_changed;
        // Host::activate raises the flag around the plug-in's activate call, so a change reported
        // at any other moment is counted here as well as in the total.
        if (!me.activating) ++me.latency_changed_outside_activate;
    };
    params_.rescan = [](const clap_host_t* h, clap_param_rescan_flags) {
        self(h).check_main_thread();
        ++self(h).param_rescans;
    };
    params_.clear = [](const clap_host_t* h, clap_id, clap_param_clear_flags) { self(h).check_main_thread(); };
    params_.request_flush = [](const clap_host_t* h) { ++self(h).flush_requests; };
    state_.mark_dirty = [](const clap_host_t* h) {
        self(h).check_main_thread();
        ++self(h).dirty_marks;
    };
    thread_check_.is_main_thread = [](const clap_host_t* h) {
        return std::this_thread::get_id() == self(h).main_thread;
    };
    thread_check_.is_audio_thread = [](const clap_host_t* h) {
        // Any thread other than the main one passes as the audio thread, so a test can process
        // from a thread it starts without announcing it.
        return std::this_thread::get_id() != self(h).main_thread;
    };
    log_.log = [](const clap_host_t* h, clap_log_severity, const char*) { ++self(h).log_lines; };
}

bool Host::activate(const clap_plugin_t* plugin, double rate, uint32_t min_frames, uint32_t max_frames) {
    activating = true;
    const bool ok = plugin->activate(plugin, rate, min_frames, max_frames);
    activating = false;
    return ok;
}

int Host::run_main_loop(const clap_plugin_t* plugin, double rate, uint32_t max_frames) {
    int restarts = 0;
    // Taking the counter down to 0 merges several requests into one on_main_thread call: three
    // pending requests give one call. A request made during that call is seen by the next check,
    // so a plug-in that asks again every time would keep this loop running.
    while (callback_requests.exchange(0) > 0)
        plugin->on_main_thread(plugin);
    // Checked after the callbacks, so a restart requested from on_main_thread is carried out in
    // the same run. Requests are merged here too, so the result is 0 or 1, and a request made
    // while reactivating waits for the next run.
    if (restart_requests.exchange(0) > 0) {
        plugin->deactivate(plugin);
        activate(plugin, rate, 1, max_frames);
        ++restarts;
    }
    return restarts;
}

// ---- streams -------------------------------------------------------------------

Out_Stream::Out_Stream(uint64_t max_per_write) : max_per_write_(max_per_write) {
    stream_.ctx = this;
    stream_.write = [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
        auto& me = *static_cast<Out_Stream*>(s->ctx);
        // The limit is tested before the write, not within it: with fail_after at 4 and no cap per
        // write, a first write of 10 bytes is taken whole and the second fails.
        if (me.bytes.size() >= me.fail_after) return -1;
        const uint64_t n = std::min(size, me.max_per_write_);
        const auto* p = static_cast<const uint8_t*>(buffer);
        me.bytes.insert(me.bytes.end(), p, p + n);
        return static_cast<int64_t>(n);
    };
}

In_Stream::In_Stream(std::vector<uint8_t> data, uint64_t max_per_read)
    : data_(std::move(data)), max_per_read_(max_per_read) {
    stream_.ctx = this;
    stream_.read = [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
        auto& me = *static_cast<In_Stream*>(s->ctx);
        if (me.pos_ >= me.fail_after) return -1;
        // Once the data is used up this is 0, which is how a CLAP input stream reports its end;
        // fail_after is tested first, so an error wins over the end.
        const uint64_t n = std::min({size, me.max_per_read_, me.data_.size() - me.pos_});
        // The data pointer of an empty vector may be null, which memcpy must not be given even for
        // a length of 0.
        if (n > 0) std::memcpy(buffer, me.data_.data() + me.pos_, n);
        me.pos_ += n;
        return static_cast<int64_t>(n);
    };
}

// ---- events ----------------------------------------------------------------------

Event_List::Event_List() {
    in_.ctx = this;
    in_.size = [](const clap_input_events_t* l) {
        return static_cast<uint32_t>(static_cast<const Event_List*>(l->ctx)->events_.size());
    };
    in_.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
        const auto& ev = static_cast<const Event_List*>(l->ctx)->events_;
        if (i >= ev.size()) return nullptr;
        // Points into the list's own bytes, so the event is valid only until clear is called or
        // the list is destroyed.
        return reinterpret_cast<const clap_event_header_t*>(ev[i].data());
    };
    out_.ctx = this;
    out_.try_push = [](const clap_output_events_t* l, const clap_event_header_t* e) {
        const auto* p = reinterpret_cast<const uint8_t*>(e);
        // The header's size covers the whole event, so the copy keeps the fields after the header
        // and outlives the plug-in's own storage.
        static_cast<Event_List*>(l->ctx)->pushed.emplace_back(p, p + e->size);
        return true;
    };
}

// Nothing is sorted by time, while CLAP expects input events in time order, so callers must add
// them with rising times.
void Event_List::add_param_value(clap_id id, double value, uint32_t time) {
    clap_event_param_value_t ev{};
    ev.header = {sizeof ev, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    ev.param_id = id;
    // In CLAP, -1 matches any note, port, channel and key, so the value applies to the parameter
    // as a whole.
    ev.note_id = -1;
    ev.port_index = ev.channel = ev.key = -1;
    ev.value = value;
    const auto* p = reinterpret_cast<const uint8_t*>(&ev);
    events_.emplace_back(p, p + sizeof ev);
}

void Event_List::add_transport(double tempo, uint32_t flags, uint32_t time) {
    clap_event_transport_t ev = make_transport(tempo);
    // Replaces the flags from make_transport, so the tempo counts as present only if the caller
    // passes CLAP_TRANSPORT_HAS_TEMPO.
    ev.flags = flags;
    ev.header.time = time;
    const auto* p = reinterpret_cast<const uint8_t*>(&ev);
    events_.emplace_back(p, p + sizeof ev);
}

void Event_List::add_foreign(uint32_t time) {
    clap_event_param_value_t ev{};
    // Type and layout are those of a parameter change and only the space id differs, so a reader
    // that looks at the type alone would set parameter 0 to 1.0.
    ev.header = {sizeof ev, time, 77, CLAP_EVENT_PARAM_VALUE, 0};
    ev.param_id = 0;
    ev.value = 1.0;
    const auto* p = reinterpret_cast<const uint8_t*>(&ev);
    events_.emplace_back(p, p + sizeof ev);
}

clap_event_transport_t make_transport(double tempo, bool has_tempo) {
    clap_event_transport_t t{};
    t.header = {sizeof t, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    t.flags = (has_tempo ? uint32_t{CLAP_TRANSPORT_HAS_TEMPO} : 0u) | uint32_t{CLAP_TRANSPORT_IS_PLAYING};
    // Filled in even when has_tempo is false; only the flag tells the plug-in whether to use it.
    t.tempo = tempo;
    t.tsig_num = 4;
    t.tsig_denom = 4;
    return t;
}

// ---- audio -----------------------------------------------------------------------

Stereo_Block::Stereo_Block(uint32_t frames) {
    for (int c = 0; c < 2; ++c) {
        in[c].assign(frames, 0.0f);
        out[c].assign(frames, 0.0f);
        // The buffers refer to the vectors' storage, so resizing in or out afterwards would leave
        // these pointers stale.
        in_ptrs[c] = in[c].data();
        out_ptrs[c] = out[c].data();
    }
    in_buffer.data32 = in_ptrs;
    in_buffer.channel_count = 2;
    out_buffer.data32 = out_ptrs;
    out_buffer.channel_count = 2;
    // CLAP's value for a host without a steady sample clock.
    process_.steady_time = -1;
    process_.frames_count = frames;
    process_.audio_inputs = &in_buffer;
    process_.audio_outputs = &out_buffer;
    process_.audio_inputs_count = 1;
    process_.audio_outputs_count = 1;
    // Gives the block valid, empty event lists, so it can be processed before a test sets its own.
    set_events(empty_events_);
}

void Stereo_Block::fill_sine(float amplitude, double cycles_per_frame) {
    for (std::size_t i = 0; i < in[0].size(); ++i) {
        // At the default 0.01 cycles per frame a period is 100 frames, with the peak at frame 25.
        // The phase starts at 0 on each call, so filling again repeats the same samples.
        const float v = amplitude * static_cast<float>(std::sin(2.0 * M_PI * cycles_per_frame * double(i)));
        in[0][i] = v;
        // The right channel is the left one inverted, so swapped channels can be told apart and a
        // mono sum is silent.
        in[1][i] = -v;
    }
}

bool use_comma_locale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name) != nullptr) return true;
    // Static because the locale files must remain on disk for later setlocale calls in the same
    // program.
    static testsupport::Temp_Dir dir;
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    // glibc looks for locales in LOCPATH, so it must be set before the next setlocale call. It
    // stays set after restore_locale.
    setenv("LOCPATH", dir.path().c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

void restore_locale() { std::setlocale(LC_ALL, "C"); }

std::string chunk_text(const std::vector<uint8_t>& chunk) {
    // Too short to hold the count, so there is no text. The count itself is not compared with the
    // length that follows.
    if (chunk.size() < 4) return {};
    return std::string(chunk.begin() + 4, chunk.end());
}

std::vector<uint8_t> make_chunk(const std::string& text) {
    const auto n = static_cast<uint32_t>(text.size());
    std::vector<uint8_t> chunk(4 + text.size());
    // Writes the count with its lowest byte first: 300 bytes of text give 44, 1, 0, 0.
    for (int k = 0; k < 4; ++k) chunk[k] = static_cast<uint8_t>(n >> (8 * k));
    std::memcpy(chunk.data() + 4, text.data(), text.size());
    return chunk;
}

std::string with_value(std::string text, const std::string& key, const std::string& value) {
    // The line break and exactly two spaces tie the match to a whole key at that depth, so a key
    // that merely ends in the same letters is not hit. The first match is replaced.
    const std::string needle = "\n  " + key + ": ";
    const std::size_t at = text.find(needle);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << key << " in the state";
        return text;
    }
    const std::size_t begin = at + needle.size();
    const std::size_t end = text.find('\n', begin);
    // On a last line without a line break, end is npos and the oversized count makes replace run
    // to the end of the text.
    return text.replace(begin, end - begin, value);
}

Session::Session() {
    use_temporary_xdg_folders();
    if (!module.init()) {
        ADD_FAILURE() << "entry init failed";
        return;
    }
    factory = module.factory();
    inst.plugin = factory->create_plugin(factory, host.clap(), "com.vantrel.orva");
    if (inst.plugin == nullptr || !inst.plugin->init(inst.plugin)) ADD_FAILURE() << "no instance";
}

Session::~Session() {
    // The instance goes before deinit, and the module member is destroyed after this body, so its
    // code is still loaded for both calls. A factory is set only after a successful init, so a
    // failed one is not followed by deinit.
    inst.reset();
    if (factory != nullptr) module.entry()->deinit();
}

std::vector<uint8_t> Session::save() const {
    // One byte per write makes every save also exercise the plug-in's handling of short writes.
    Out_Stream out(1);
    if (!state()->save(plugin(), out.clap())) return {};
    return out.bytes;
}

bool Session::load(const std::vector<uint8_t>& chunk) const {
    In_Stream in(chunk, 1);
    return state()->load(plugin(), in.clap());
}

clap_id Session::param_id(const std::string& name) const {
    const clap_plugin_params_t* p = params();
    for (uint32_t i = 0, n = p->count(plugin()); i < n; ++i) {
        clap_param_info_t info{};
        // Parameters whose info cannot be read are skipped, and the first exact, case-sensitive
        // name match wins.
        if (p->get_info(plugin(), i, &info) && name == info.name) return info.id;
    }
    return CLAP_INVALID_ID;
}

} // namespace claptest
