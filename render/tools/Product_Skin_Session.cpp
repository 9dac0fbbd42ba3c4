/*
 * Points the three XDG home variables of the process at a fresh temporary folder, starts a product
 * core there and swaps its skin folder for a copy of the given one. The variables must be set
 * before the core starts, and the core must be gone before the destructor restores them and
 * deletes the folder. Since the environment is shared by the whole process, sessions that overlap
 * must end in reverse order.
 */
#include "render/tools/Product_Skin_Session.h"

#include "core/Core_Startup.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace QEV::UI {

namespace fs = std::filesystem;

Product_Skin_Session::Product_Skin_Session(const std::string& skin_folder, CORE::Deliverable deliverable) {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "orva-skin-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern holds the real path afterwards. On failure
    // root_ and saved_ stay empty, and the destructor leaves the environment alone.
    if (ec || !::mkdtemp(pattern.data())) {
        error = "cannot make a temporary folder";
        return;
    }
    root_ = pattern;
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
    }
    ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);

    core_ = std::make_unique<CORE::IMPL::ORVA>(deliverable);
    // Its data folders are readied at once, as a plug-in's first real use
    // does (the standalone readies them itself).
    CORE::Start_Hooks hooks;
    hooks.after_paths = [](CORE::Core& c) { (void)c.prepare_data_folders(); };
    if (!CORE::start_core(*core_, hooks)) {
        error = "the product core did not start (no skin in its product data?)";
        return;
    }
    core_->timers().stop_timer(CORE::Core::k_timer_update);
    core_->set_audio_sample_rate(48000.0);
    settle();
    if (skin_folder.empty()) return;
    const fs::path dst(this->skin_folder());
    // A skin folder that already is the core's own must be left as it is: the next step would
    // delete the source of the copy.
    if (fs::equivalent(fs::path(skin_folder), dst, ec)) return;
    fs::remove_all(dst, ec);
    fs::create_directories(dst, ec);
    fs::copy(skin_folder, dst, fs::copy_options::recursive, ec);
    if (ec) error = "cannot copy the skin folder [" + skin_folder + "]: " + ec.message();
}

Product_Skin_Session::~Product_Skin_Session() {
    core_.reset();
    for (const Saved_Env& s : saved_) {
        if (s.had) ::setenv(s.name.c_str(), s.value.c_str(), 1);
        else ::unsetenv(s.name.c_str());
    }
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
}

void Product_Skin_Session::settle() {
    if (!core_) return;
    // Running a procedure can leave others marked, so passes repeat; the limit of 10 ends
    // procedures that keep marking each other.
    for (int pass = 0; pass < 10; ++pass) {
        core_->run_update_procs();
        bool pending = false;
        for (std::size_t p = 0; p < core_->upd_proc_count(); ++p)
            pending = pending || core_->upd_proc(p).has_pending();
        if (!pending) return;
    }
}

std::string Product_Skin_Session::skin_folder() const {
    return core_ ? std::string(core_->folder(CORE::current_skin_dir).c_str()) : std::string();
}

} // namespace QEV::UI
