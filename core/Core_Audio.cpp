// The audio configuration: sample rate, meters, the standalone program's
// driver and device lists, and applying the device settings to the stream.

#include "core/Core.h"

#include "foundation/Debug_Log.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <vector>

namespace QEV::CORE {
namespace {

using PRM::Param;

constexpr double k_sample_rates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000};
constexpr int32_t k_buffer_sizes[] = {0, 64, 128, 256, 512, 1024, 2048, 4096};
constexpr const char* k_wasapi_modes[] = {"shared", "shared ac", "exclusive"};
constexpr const char* k_wasapi_lang[] = {"audio.io.wasapi.shared", "audio.io.wasapi.shared_ac",
                                         "audio.io.wasapi.exclusive"};

template <typename T, std::size_t N>
T table_at(const T (&table)[N], int32_t i) {
    return table[i >= 0 && static_cast<std::size_t>(i) < N ? i : 0];
}

int32_t sel(const Param* p) { return p && p->type == Param::k_list ? p->cur.list_index : 0; }

/// A status line of the audio page in the user's words: the language's text
/// of `key` when it has one whose conversions are `kinds` ("", "s" or "ss"),
/// else the built-in English `fallback`; `arg` and `arg2` fill the "%s".
sz::string audio_status(UI::I_UI_Wnd* wnd, const char* key, const char* kinds, const char* fallback,
                        const char* arg = "", const char* arg2 = "") {
    sz::string format = wnd ? wnd->get_lang_text(key) : sz::string();
    if (format.empty() || as_view(format) == key || !format_matches(as_view(format), kinds)) format = fallback;
    return kinds[0] != '\0' ? format_str(format.c_str(), arg, arg2) : format;
}

/// The choices of a status line as "A", "A or B", "A, B or C"; empty when
/// there is none.
template <class Texts> sz::string choice_list(const Texts& choices) {
    sz::string out;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) out += i + 1 == choices.size() ? " or " : ", ";
        out += choices[i];
    }
    return out;
}

/// The drivers other than `current` that have an input (`need_input`) and an
/// output, as `choice_list` joins them.
sz::string drivers_with_devices(const std::map<std::string, AudioIO_Driver>& drivers, std::string_view current,
                                bool need_input) {
    std::vector<std::string_view> names;
    for (const auto& [name, d] : drivers)
        if (name != current && !d.outputs.empty() && (!need_input || !d.inputs.empty())) names.emplace_back(name);
    return choice_list(names);
}

/// Why the chosen devices cannot be used, for the status line. A driver
/// without the devices a stream needs names the drivers that have them.
sz::string missing_device_status(UI::I_UI_Wnd* wnd, const std::map<std::string, AudioIO_Driver>& drivers,
                                 const sz::string& driver_name, const AudioIO_Driver& driver, bool in_missing,
                                 const sz::string& in_name, const sz::string& out_name) {
    // Every stream has an input and an output.
    const sz::string others = drivers_with_devices(drivers, as_view(driver_name), true);
    const char* name = driver_name.c_str();
    if (driver.inputs.empty() && driver.outputs.empty())
        return others.empty()
                   ? audio_status(wnd, "audio.error.no_device", "",
                                  "No sound card found: connect one (or start the sound server), then switch audio on")
                   : audio_status(wnd, "audio.error.no_device_other", "ss",
                                  "%s has no audio devices: choose %s under Driver", name, others.c_str());
    if (in_missing && driver.inputs.empty())
        return others.empty()
                   ? audio_status(wnd, "audio.error.no_input", "",
                                  "No audio input found: this needs a sound card with an input")
                   : audio_status(wnd, "audio.error.no_input_other", "ss",
                                  "%s has no audio input: choose %s under Driver", name, others.c_str());
    if (!in_missing && driver.outputs.empty())
        return others.empty()
                   ? audio_status(wnd, "audio.error.no_output", "",
                                  "No audio output found: this needs a sound card with an output")
                   : audio_status(wnd, "audio.error.no_output_other", "ss",
                                  "%s has no audio output: choose %s under Driver", name, others.c_str());
    if (in_missing)
        return audio_status(wnd, "audio.error.input_gone", "s",
                            "The input \"%s\" is not there: connect it or choose another one", in_name.c_str());
    return audio_status(wnd, "audio.error.output_gone", "s",
                        "The output \"%s\" is not there: connect it or choose another one", out_name.c_str());
}

/// The device text while audio is off and nothing was tried yet: how to
/// switch it on, naming the drivers that have devices when the chosen one
/// has none (a JACK server running while ALSA is chosen) or when there are
/// none at all.
sz::string audio_off_text(UI::I_UI_Wnd* wnd, const std::map<std::string, AudioIO_Driver>* drivers,
                          const sz::string& current) {
    const char* plain = "Audio is off: choose a device on the Audio page, then switch Audio on";
    if (!drivers) return audio_status(wnd, "audio.io.info.off", "", plain);
    const auto it = drivers->find(std::string(as_view(current)));
    const bool current_has = it != drivers->end() && !it->second.inputs.empty() && !it->second.outputs.empty();
    if (current_has) return audio_status(wnd, "audio.io.info.off", "", plain);
    const sz::string others = drivers_with_devices(*drivers, as_view(current), true);
    if (others.empty())
        return audio_status(wnd, "audio.io.info.off_none", "",
                            "Audio is off: no sound card found; connect one (or start the sound server), then "
                            "switch Audio on");
    return audio_status(wnd, "audio.io.info.off_other", "ss",
                        "Audio is off: %s has no devices; choose %s under Driver on the Audio page, then switch "
                        "Audio on",
                        current.c_str(), others.c_str());
}

} // namespace

sz::string Core::selection_label(PRM::Param* p) {
    if (!p) return sz::string();
    if (p->type == Param::k_list && p->items.empty()) return p->cur.text;
    return p->get_display_text();
}

bool Core::set_audio_sample_rate(double rate) {
    auto& log = dlog();
    if (!std::isfinite(rate)) {
        // Not a rate: the known one stays (every filter and meter uses it).
        log.print_tag("core-audio", 0, "warning: sample rate %g ignored", rate);
        return false;
    }
    const double old = audio.sample_rate;
    const bool changed = rate != old;
    if (log.is_enabled("CORE.AUDIO.SET.SAMPLE.RATE", 1)) {
        log.print(0, "[%d] set_audio_sample_rate()", instance_id_);
        log.print(1, "%g -> %g %s", old, rate, changed ? "[X]" : "[ ]");
    }
    {
        // The audio thread reads the rate for every block.
        std::lock_guard lock(audio_mutex);
        audio.sample_rate = rate;
    }
    if (changed) {
        setup_vum_meters();
        mark_all_updates();
        update_audio_io_text();
    }
    return changed;
}

void Core::setup_vum_meters() {
    UI::I_UI_Wnd* wnd = ui_wnd();
    if (!wnd) return;
    // The UI's settings are asked for first, without the mutex; the meters
    // (whose count only the update side changes) are then set under it.
    struct Setting {
        bool shown = false;
        float release_ms = 0.0f, hold_ms = 0.0f;
        double bar_s = 0.0, text_s = 0.0;
    };
    std::vector<Setting> settings(meters.size());
    for (std::size_t i = 0; i < settings.size(); ++i) {
        Setting& s = settings[i];
        s.shown = wnd->meter_view_settings(static_cast<int32_t>(i), s.release_ms, s.hold_ms);
        if (!wnd->meter_refresh_times(static_cast<int32_t>(i), s.bar_s, s.text_s)) s.bar_s = s.text_s = 0.0;
    }
    std::lock_guard lock(audio_mutex);
    for (std::size_t i = 0; i < meters.size() && i < settings.size(); ++i) {
        Vum_Ballistics& m = meters[i];
        m.sample_rate = static_cast<float>(audio.sample_rate);
        const bool is_tap = i < dsp_tap_names.size();
        if (settings[i].shown) {
            const double release = settings[i].release_ms * 1e-3;
            // A meter reports no more often than its view takes the reports:
            // one between would only be replaced, after waking the UI.
            m.setup(is_tap ? 0 : 1, static_cast<int32_t>(i), 0.05, release, release, 0.5, 0.3,
                    settings[i].hold_ms * 1e-3, 1.0, std::max(0.02, settings[i].bar_s),
                    std::max(0.25, settings[i].text_s));
        } else {
            m.active = false;
        }
    }
}

void Core::update_audio_io_text() {
    sz::string text;
    UI::I_UI_Wnd* wnd = ui_wnd();
    if (app_flag_ == 1) {
        // Audio is off until the user switches it on: say how, and which
        // driver has devices.
        text = audio_info_text.empty()
                   ? audio_off_text(wnd, audio_io ? &audio_io->drivers : nullptr,
                                    selection_label(core_param_ptr(grp_ui_sh, ui_audio_driver_type)))
                   : audio_info_text;
    } else if (wnd && plugin_host) {
        sz::string fmt = wnd->get_lang_text("audio.io.info.plg");
        if (!format_matches(as_view(fmt), "fd")) fmt = "host sample rate %g hz, host block size %d";
        text = format_str(fmt.c_str(), plugin_host->get_host_sample_rate(), plugin_host->get_host_block_size());
    } else {
        text = format_str("host sample rate %g hz, host block size %d", audio.sample_rate, audio.host_block_size);
    }
    const int32_t index = core_param(grp_ui_sh, audio_io_info_text);
    if (index < 0) return;
    params_.at(static_cast<uint32_t>(index)).set_str_val(std::move(text));
    if (wnd) wnd->update_param_views(index);
}

void Core::update_audio_device_list() {
    auto& log = dlog();
    const bool detail = log.is_enabled("CORE.AUDIO.IO.DRIVER.LIST", 1);
    if (detail) log.print(0, "Core::update_audio_device_list()");
    if (!audio_io) {
        log.print(0, "i_audio_io = null");
        return;
    }
    Param* driver_p = core_param_ptr(grp_ui_sh, ui_audio_driver_type);
    Param* in_p = core_param_ptr(grp_ui_sh, ui_input_audio_device);
    Param* out_p = core_param_ptr(grp_ui_sh, ui_output_audio_device);
    if (!driver_p || !in_p || !out_p) return;
    const sz::string name = selection_label(driver_p);
    auto it = audio_io->drivers.find(std::string(as_view(name)));
    if (it == audio_io->drivers.end()) {
        log.print_error(0, "incorrect audio driver type [%s]", name.c_str());
        log.print_tag("core-audio", 0, "error: incorrect audio driver type [%s]", name.c_str());
        return;
    }
    const AudioIO_Driver& driver = it->second;
    const sz::string in_name = selection_label(in_p);
    const sz::string out_name = selection_label(out_p);
    if (detail) log.print(1, "TYPE = [%s]", name.c_str());
    auto fill = [&](Param* p, const std::map<std::string, AudioIO_Device>& devices, const char* title) {
        p->items.clear();
        int32_t i = 0;
        if (detail) log.print(1, "%s", title);
        for (const auto& [dev_name, dev] : devices) {
            (void)dev;
            if (detail) log.print(2, "[%d][%s]", i, dev_name.c_str());
            p->add_item(static_cast<float>(i++), sz::string(dev_name), sz::string(), sz::string());
        }
    };
    fill(in_p, driver.inputs, "[INPUT DEVICES]");
    fill(out_p, driver.outputs, "[OUTPUT DEVICES]");
    in_p->select_item_by_label(in_name, 0);
    out_p->select_item_by_label(out_name, 0);
    // What the status said was about the previous driver (or the start):
    // it now tells the stream's state; without a stream the info line goes
    // back to how to switch audio on.
    const bool running = audio_io->is_stream_open();
    if (Param* st = core_param_ptr(grp_ui_sh, audio_stream_status_text)) st->set_str_val(audio_state_text(running));
    if (!running) audio_info_text.clear();
    audio_on_after_rate_ = false;
    if (UI::I_UI_Wnd* wnd = ui_wnd()) {
        wnd->update_param_views(core_param(grp_ui_sh, ui_input_audio_device));
        wnd->update_param_views(core_param(grp_ui_sh, ui_output_audio_device));
        wnd->update_param_views(core_param(grp_ui_sh, audio_stream_status_text));
        wnd->enable_view_by_param(core_param(grp_ui_sh, audio_driver_wasapi_mode), driver.wasapi, "driver");
    }
    update_audio_io_text();
    update_wasapi_mode_view();
    // The text shown while audio is off names the drivers with devices.
    if (audio_info_text.empty()) update_audio_io_text();
}

void Core::update_wasapi_mode_view() {
    if (app_flag_ != 1 || !audio_io) return;
    const sz::string name = selection_label(core_param_ptr(grp_ui_sh, ui_audio_driver_type));
    auto it = audio_io->drivers.find(std::string(as_view(name)));
    const bool wasapi = it != audio_io->drivers.end() && it->second.wasapi;
    if (UI::I_UI_Wnd* wnd = ui_wnd())
        wnd->enable_view_by_param(core_param(grp_ui_sh, audio_driver_wasapi_mode), wasapi, "driver");
}

// ---- applying the device settings (`update_audio_io`) --------------------

/// The audio settings as the audio page's parameters hold them, and the
/// driver they name (an empty one when the name is not in the driver map).
struct Core::Audio_IO_Choice {
    sz::string driver_name;
    const AudioIO_Driver* driver = nullptr;
    int32_t in_index = 0, out_index = 0;
    sz::string in_name, out_name;
    int32_t rate_index = 0;
    double rate = 0.0;
    int32_t buffer_index = 0;
    int32_t buffer = 0;
    int32_t mode = 0; ///< WASAPI mode, 0..2
    Param* on_p = nullptr;
    bool on = false;
    /// The chosen devices in the driver's maps (null when not there).
    const AudioIO_Device* in_dev = nullptr;
    const AudioIO_Device* out_dev = nullptr;
};

namespace {

bool audio_io_detail() { return dlog().is_enabled("CORE.AUDIO.IO.CONFIG", 1); }

void audio_io_step(const char* text) {
    if (audio_io_detail()) dlog().print(0, "%s", text);
}

} // namespace

void Core::update_audio_io() {
    auto& log = dlog();
    if (audio_io_detail()) log.print(0, "Core::update_audio_io()");
    if (!audio_io) {
        log.print(0, "i_audio_io = null");
        return;
    }
    const Audio_IO_Choice choice = read_audio_io_choice();
    log_audio_io_choice(choice);
    if (!choice.in_dev || !choice.out_dev) {
        if (!report_missing_audio_device(choice)) return;
    } else {
        audio_missing_reported.clear();
        if (audio_io_detail()) {
            log.print(1, "input:");
            log.print(2, "dev_id = %d [%s], nch = %d", choice.in_dev->index, choice.in_name.c_str(),
                      choice.in_dev->channels);
            log.print(1, "output:");
            log.print(2, "dev_id = %d [%s], nch = %d", choice.out_dev->index, choice.out_name.c_str(),
                      choice.out_dev->channels);
        }
    }
    const sz::string status = restart_audio_stream(choice);
    show_audio_stream_state(choice, status);
    audio_info_text = status.empty() ? audio_io_summary(choice) : status;
    update_audio_io_text();
}

Core::Audio_IO_Choice Core::read_audio_io_choice() {
    static const AudioIO_Driver k_no_driver;
    Audio_IO_Choice c;
    c.driver_name = selection_label(core_param_ptr(grp_ui_sh, ui_audio_driver_type));
    Param* in_p = core_param_ptr(grp_ui_sh, ui_input_audio_device);
    Param* out_p = core_param_ptr(grp_ui_sh, ui_output_audio_device);
    c.in_index = sel(in_p);
    c.out_index = sel(out_p);
    c.in_name = selection_label(in_p);
    c.out_name = selection_label(out_p);
    c.rate_index = sel(core_param_ptr(grp_ui_sh, ui_audio_sample_rate));
    c.buffer_index = sel(core_param_ptr(grp_ui_sh, ui_audio_driver_buffer_size));
    c.rate = table_at(k_sample_rates, c.rate_index);
    c.buffer = table_at(k_buffer_sizes, c.buffer_index);
    c.mode = sel(core_param_ptr(grp_ui_sh, audio_driver_wasapi_mode));
    if (c.mode < 0 || c.mode > 2) c.mode = 0;
    c.on_p = core_param_ptr(grp_ui_sh, ui_audio_stream_on);
    c.on = c.on_p && ((c.on_p->type == Param::k_list && c.on_p->cur.list_index == 1) ||
                      (c.on_p->type == Param::k_float && c.on_p->cur.value == 1.0f));
    auto dit = audio_io->drivers.find(std::string(as_view(c.driver_name)));
    c.driver = dit != audio_io->drivers.end() ? &dit->second : &k_no_driver;
    auto in_dev = c.driver->inputs.find(std::string(as_view(c.in_name)));
    auto out_dev = c.driver->outputs.find(std::string(as_view(c.out_name)));
    if (in_dev != c.driver->inputs.end()) c.in_dev = &in_dev->second;
    if (out_dev != c.driver->outputs.end()) c.out_dev = &out_dev->second;
    return c;
}

void Core::log_audio_io_choice(const Audio_IO_Choice& c) {
    if (!audio_io_detail()) return;
    auto& log = dlog();
    log.print(1, "Turn streaming %s", c.on ? "ON" : "OFF");
    log.print(1, "Sample rate = %g [%d]", c.rate, c.rate_index);
    if (c.buffer_index == 0) log.print(1, "Buffer Size = [auto]");
    else log.print(1, "Buffer Size = %d (%d)", c.buffer, c.buffer_index);
    log.print(1, "API = [%s]", c.driver_name.c_str());
    if (c.driver->wasapi) log.print(1, "WASAPI mode = [%s]", k_wasapi_modes[c.mode]);
    log.print(1, "selected input device:");
    log.print(2, "[%d][%s]", c.in_index, c.in_name.c_str());
    log.print(1, "selected output device:");
    log.print(2, "[%d][%s]", c.out_index, c.out_name.c_str());
}

bool Core::report_missing_audio_device(const Audio_IO_Choice& c) {
    auto& log = dlog();
    const bool in_missing = !c.in_dev;
    const char* side = in_missing ? "input" : "output";
    const sz::string& name = in_missing ? c.in_name : c.out_name;
    if (const sz::string missing = format_str("%s [%s]", side, name.c_str()); missing != audio_missing_reported) {
        log.print_error(0, "could not find %s device [%s]", side, name.c_str());
        log.print_tag("core-audio", 0, "error: could not find %s device [%s]", side, name.c_str());
        audio_missing_reported = missing;
    }
    if (c.on) {
        // Nothing is applied: the stream and the rate stay as they are.
        // The status says why, and a switch with no stream behind it goes
        // back to off.
        const sz::string status = missing_device_status(ui_wnd(), audio_io->drivers, c.driver_name, *c.driver,
                                                        in_missing, c.in_name, c.out_name);
        const bool running = audio_io->is_stream_open();
        if (!running && c.on_p) c.on_p->select_item(0);
        if (Param* st = core_param_ptr(grp_ui_sh, audio_stream_status_text)) st->set_str_val(status);
        if (UI::I_UI_Wnd* wnd = ui_wnd()) {
            wnd->update_param_views(core_param(grp_ui_sh, audio_stream_status_text));
            wnd->update_param_views(core_param(grp_ui_sh, ui_audio_stream_on));
        }
        if (!running) {
            audio_info_text = status;
            update_audio_io_text();
        }
        return false;
    }
    // Switched off: nothing is opened, but a running stream still ends.
    return audio_io->is_stream_open();
}

sz::string Core::restart_audio_stream(const Audio_IO_Choice& c) {
    sz::string status;
    bool stream_blocked = false;
    if (audio_io->is_stream_open()) {
        audio_io_step("audio is streaming. try to stop");
        if (audio_io->stop_stream(false)) {
            audio_io->close_stream();
        } else if (audio_io->stop_stream(true)) {
            // A stream that does not stop normally is aborted, so a second
            // stream is never opened over it.
            audio_io->close_stream();
        } else {
            status = audio_error_status("audio.error.stop", "Audio could not be stopped: %s");
            stream_blocked = true;
        }
        if (!audio_io->is_stream_open()) let_meters_fall();
    }
    set_audio_sample_rate(c.rate);
    if (c.on && !stream_blocked) { // the devices were found
        audio_io->settings.input_device = c.in_dev->index;
        audio_io->settings.output_device = c.out_dev->index;
        audio_io->settings.sample_rate = audio.sample_rate;
        audio_io->settings.frames_per_buffer = c.buffer;
        audio_io->settings.wasapi_mode = c.mode;
        audio_io_step("reconfigure audio stream");
        if (audio_io->open_stream()) {
            if (audio_io->start_stream()) {
                audio_on_after_rate_ = false;
                audio_io_step("audio stream started ok");
            } else {
                status = audio_error_status("audio.error.start", "Audio could not start: %s");
                audio_io_step("error starting stream");
                audio_io_step(status.c_str());
            }
        } else {
            status = refused_rate_status();
            audio_on_after_rate_ = !status.empty();
            if (status.empty()) status = audio_error_status("audio.error.start", "Audio could not start: %s");
            audio_io_step("error opening stream");
            audio_io_step(status.c_str());
        }
    }
    return status;
}

sz::string Core::audio_error_status(const char* key, const char* fallback) {
    // The library's reason with its code, after what failed in the user's words.
    const sz::string why = format_str("%s (%d)", audio_io->last_error_text.c_str(), audio_io->last_error_code);
    return audio_status(ui_wnd(), key, "s", fallback, why.c_str());
}

sz::string Core::refused_rate_status() {
    // A rate the devices refuse: the status names the rates they take.
    const std::vector<double> rates = audio_io->supported_sample_rates(k_sample_rates);
    if (rates.empty() || std::find(rates.begin(), rates.end(), audio.sample_rate) != rates.end()) return {};
    std::vector<sz::string> texts;
    for (const double r : rates) texts.push_back(format_str("%.0f", r));
    return audio_status(ui_wnd(), "audio.error.rate", "ss",
                        "The device does not take %s Hz: choose %s Hz under Sample rate",
                        format_str("%.0f", audio.sample_rate).c_str(), choice_list(texts).c_str());
}

void Core::show_audio_stream_state(const Audio_IO_Choice& c, const sz::string& status) {
    auto& log = dlog();
    const bool detail = audio_io_detail();
    const bool running = audio_io->is_stream_open();
    if (detail) log.print(0, "audio streaming is %s", running ? "on" : "off");
    if (c.on && !running) {
        audio_io_step("force set audio streaming button to off");
        if (c.on_p) c.on_p->select_item(0);
    }
    UI::I_UI_Wnd* wnd = ui_wnd();
    const sz::string status_text = status.empty() ? audio_state_text(running) : status;
    if (Param* st = core_param_ptr(grp_ui_sh, audio_stream_status_text)) st->set_str_val(status_text);
    if (detail) log.print(0, "set status text to [%s]", status_text.c_str());
    if (wnd) {
        wnd->update_param_views(core_param(grp_ui_sh, audio_stream_status_text));
        wnd->update_param_views(core_param(grp_ui_sh, ui_audio_stream_on));
    }
}

sz::string Core::audio_state_text(bool running) {
    // The same sentence before the UI exists as in it (the English texts).
    return running ? audio_status(ui_wnd(), "audio.stream.on", "", "Audio is running")
                   : audio_status(ui_wnd(), "audio.stream.off", "", "Audio is stopped: switch Audio on to start it");
}

void Core::check_audio_stream() {
    if (!audio_io || !audio_io->is_stream_open()) return;
    sz::string why;
    if (!audio_io->stream_lost(why)) return;
    auto& log = dlog();
    log.print_error(0, "error: the audio server stopped: %s", why.c_str());
    log.print_tag("core-audio", 0, "error: the audio server stopped: %s", why.c_str());
    // Bounded in the layer: a stream whose server is gone is abandoned.
    if (!audio_io->stop_stream(true))
        log.print_tag("core-audio", 0, "error: the lost stream did not stop [%s]", audio_io->last_error_text.c_str());
    if (audio_io->is_stream_open()) audio_io->close_stream();
    let_meters_fall();
    const sz::string status =
        audio_status(ui_wnd(), "audio.error.lost", "s", "The audio server stopped: %s. Switch Audio on to try again",
                     why.c_str());
    if (Param* on = core_param_ptr(grp_ui_sh, ui_audio_stream_on)) on->select_item(0);
    if (Param* st = core_param_ptr(grp_ui_sh, audio_stream_status_text)) st->set_str_val(status);
    audio_info_text = status;
    update_audio_io_text();
    if (UI::I_UI_Wnd* wnd = ui_wnd()) {
        wnd->update_param_views(core_param(grp_ui_sh, audio_stream_status_text));
        wnd->update_param_views(core_param(grp_ui_sh, ui_audio_stream_on));
    }
}

sz::string Core::audio_io_summary(const Audio_IO_Choice& c) {
    UI::I_UI_Wnd* wnd = ui_wnd();
    sz::string api = c.driver_name;
    if (c.driver->wasapi) {
        const sz::string mode_text = wnd ? wnd->get_lang_text(k_wasapi_lang[c.mode]) : sz::string(k_wasapi_modes[c.mode]);
        api = format_str("%s(%s)", c.driver_name.c_str(), mode_text.c_str());
    }
    const sz::string buffer_text = c.buffer_index == 0 ? audio_status(wnd, "audio.io.buf.auto", "", "auto")
                                                       : format_str("%d", c.buffer);
    sz::string fmt = wnd ? wnd->get_lang_text("audio.io.info.app") : sz::string();
    // A language text is data: it is used as a format only when its
    // conversions are the five this call passes. Without one, the English
    // text: the line reads the same before the UI exists as in it.
    if (!format_matches(as_view(fmt), "sssfs")) fmt = "%s | %s > %s | %.0f Hz | buffer %s";
    return format_str(fmt.c_str(), api.c_str(), c.in_name.c_str(), c.out_name.c_str(), audio.sample_rate,
                      buffer_text.c_str());
}

} // namespace QEV::CORE
