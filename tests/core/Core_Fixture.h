#pragma once
// A small product core for testing the framework: three host-exported
// parameters, the framework's own groups with the entries the core reads,
// two update procedures, fakes of the UI window, the host window, the DSP
// engine and the audio device layer, and a temporary data folder.

#include "core/Core.h"
#include "platform/Platform.h"
#include "support/Temp_Dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

namespace coretest {

using namespace QEV::CORE;
using QEV::PRM::Param;

/// Points the XDG folders at a temporary folder for one test.
class Xdg_Env {
public:
    explicit Xdg_Env(const testsupport::Temp_Dir& dir) {
        save("XDG_DATA_HOME", dir / "data");
        save("XDG_STATE_HOME", dir / "state");
        save("XDG_CACHE_HOME", dir / "cache");
    }
    ~Xdg_Env() {
        for (auto& [name, old, had] : saved_) {
            if (had) setenv(name.c_str(), old.c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    void save(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
        setenv(name, value.c_str(), 1);
    }
    struct Saved {
        std::string name, old;
        bool had;
    };
    std::vector<Saved> saved_;
};

/// Product data without files for one test (an empty folder inside `dir`),
/// for tests of a start without a skin or colour map: the build's own
/// product data ships both.
class No_Factory_Data {
public:
    explicit No_Factory_Data(const testsupport::Temp_Dir& dir) {
        dir.mkdir("no-factory-data");
        platform::set_factory_data_folder(dir / "no-factory-data");
    }
    ~No_Factory_Data() { platform::set_factory_data_folder(""); }
};

class Fake_Host_Wnd : public QEV::UI::UI_Wnd_I {
public:
    void send_param_value_to_host(int32_t index, double value) override { sent.push_back({index, value}); }
    std::vector<std::pair<int32_t, double>> sent;
};

class Fake_UI_Wnd : public QEV::UI::I_UI_Wnd {
public:
    QEV::UI::UI_Wnd_I* host() override { return &host_wnd; }
    bool is_open() const override { return open; }
    bool shift_down() const override { return shift; }
    void update_param_views(int32_t index) override { refreshed.push_back(index); }
    void on_param_changed(int32_t index) override { changed.push_back(index); }
    void process_param_change_event(int32_t index) override { events.push_back(index); }
    void set_ui_scale_and_resize(float scale, int32_t) override { resized_to = scale; }
    void update_param_locked_states() override { ++lock_updates; }
    void link_meter_views(int32_t count) override { linked_meters = count; }
    void show_view_by_tag(std::string_view tag, bool visible) override { shown[std::string(tag)] = visible; }
    void close_open_edit_box() override { ++edit_boxes_closed; }
    sz::string get_lang_text(std::string_view key) override { return sz::string(key); }

    Fake_Host_Wnd host_wnd;
    bool open = true;
    bool shift = false;
    std::vector<int32_t> refreshed, changed, events;
    float resized_to = 0.0f;
    int lock_updates = 0;
    int32_t linked_meters = -1;
    int edit_boxes_closed = 0;
    std::map<std::string, bool> shown;
};

class Fake_DSP : public QEV::DSP::I_DSP {
public:
    QEV::DSP::I_DSP_CTX_BASE* new_ctx(int32_t, int32_t, int32_t) override { return nullptr; }
    void init() override { ++inits; }
    void close() override { ++closes; }
    int32_t vector_size() const override { return 4; }
    int inits = 0, closes = 0;
};

/// Indices of the test product's own parameters and procedures.
enum { k_grp_module = 0, k_grp_sh, k_grp_ui_sh, k_grp_ui_sh_page, k_grp_ui_sh_fs, k_grp_ui_sh_clr, k_group_count };
enum { k_proc_hc = 0, k_proc_ui = 1 };

class Test_Core : public Core {
public:
    explicit Test_Core(Deliverable deliverable = {}) : Core(2, deliverable) {}
    ~Test_Core() override { close(); }

    QEV::DSP::I_DSP* create_dsp() override {
        auto* d = new Fake_DSP;
        fake_dsp = d;
        return d;
    }
    void impl_init_info() override;
    void impl_init_param() override;
    void impl_init_file_types() override;
    void mark_param_updates(int32_t index, int32_t source) override {
        marks.push_back({index, source});
        if (index >= 0 && index < 3) upd_proc(k_proc_hc).set_flag(0, index, 0);
    }
    void mark_all_updates() override { ++all_marks; }
    int32_t impl_process_cmd(const Str_List& args) override {
        product_cmds.push_back(std::string(as_view(args[0])));
        return 7;
    }
    bool set_file_slot(int32_t slot) override {
        slot_loads.push_back(slot);
        return true;
    }
    int32_t get_file_slot_param(int32_t slot) override { return slot == 0 ? slot_param : -1; }
    void on_audio_config() override { ++audio_configs; }

    /// Flat index of a "module" parameter (0..2).
    int32_t module(int32_t i) { return params().calc_index(2, k_grp_module, i); }
    Param& ui_sh(int32_t i) { return *core_param_ptr(grp_ui_sh, i); }
    int32_t ui_sh_index(int32_t i) { return core_param(grp_ui_sh, i); }

    Fake_DSP* fake_dsp = nullptr;
    std::vector<std::pair<int32_t, int32_t>> marks;
    int all_marks = 0;
    std::vector<std::string> product_cmds;
    std::vector<int32_t> slot_loads;
    std::vector<int32_t> hc_calls;
    int ui_calls = 0;
    int audio_configs = 0;
    int32_t slot_param = -1;
    int32_t file_slots = 0;
};

/// Writes the skin files a core needs to start (colors.yaml, ui.yaml).
void write_skin(const testsupport::Temp_Dir& dir);

/// A core started on temporary folders as the standalone program starts its
/// own (`start_core` at 48000 Hz without an audio device layer: the phases
/// in order, then the state files, of which none exists), with timer 0
/// stopped: tests run the update procedures themselves.
struct Started_Core {
    explicit Started_Core(bool with_skin = true, int32_t file_slots = 0);
    ~Started_Core();
    testsupport::Temp_Dir dir;
    Xdg_Env env{dir};
    std::unique_ptr<Test_Core> core;
};

} // namespace coretest
