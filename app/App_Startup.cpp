// Start-up and shutdown order of the standalone program's core and audio
// device layer, over the shared sequence of core/Core_Startup.

#include "app/App_Startup.h"

#include "core/UI_Wnd_I.h"
#include "foundation/Format.h"

#include <cstdio>

namespace QEV::CORE {

// The layer is passed by address, so the caller keeps ownership and must keep it alive until
// stop_app_audio has undone the link.
bool start_app_core(Core& core, I_AudioIO& audio) {
    Start_Hooks hooks;
    hooks.audio_io = &audio;
    hooks.start_sample_rate = k_app_start_sample_rate;
    return start_core(core, hooks);
}

void save_app_session(Core& core) {
    // A core that did not start has no session to write; this step stays silent and leaves the
    // message for that case to close_app_core.
    if (!core.initialised()) return;
    if (core.save_session_files()) print_line(0, "shutdown: preferences and state written before audio stops");
    else print_line(0, "shutdown: warning: some files were not written; trying again at the end");
}

void stop_app_audio(Core& core, I_AudioIO& audio) {
    if (audio.is_stream_open()) {
        // The abort (true) runs only when the normal stop (false) reports failure. The stream is
        // closed whatever the abort returns.
        if (!audio.stop_stream(false)) audio.stop_stream(true);
        audio.close_stream();
    }
    // Both links are cut after the stream is closed, since a running callback could still follow
    // them. A core already linked to another layer keeps that link, while this layer's pointer
    // back is cleared in either case.
    if (core.audio_io == &audio) core.audio_io = nullptr;
    audio.core = nullptr;
}

void close_app_window(Core& core, std::unique_ptr<UI::UI_Wnd_I>& window) {
    // The lambda holds the caller's own pointer by reference, so close_core_ui picks the moment of
    // deletion and the caller is left with an empty pointer.
    close_core_ui(core, [&window] { window.reset(); });
}

std::vector<std::string> no_ui_report(const Core& core, const platform::Data_Search& search) {
    std::vector<std::string> lines;
    const std::string skin(as_view(core.folder(current_skin_dir)));
    if (!core.data_folder_error().empty()) {
        // The data was found but could not be copied where the program
        // keeps it: the folder is the fault, not the skin.
        lines.push_back("The product's data could not be installed: " + std::string(as_view(core.data_folder_error())));
        lines.push_back("Make the data folder writable (or free space on its disk) and start the program again.");
        return lines;
    }
    // Separates data that is missing everywhere, which an install cures, from data that is present
    // but gave no UI, where the cause stands in earlier output.
    if (platform::find_product_data(search).empty()) {
        lines.push_back("The product's data (share/orva: skin, fonts, shaders, curves) was not found.");
        lines.push_back("Looked in:");
        for (const std::string& folder : platform::product_data_candidates(search)) lines.push_back("    " + folder);
        lines.push_back("and found no skin in the data folder:");
        lines.push_back("    " + skin);
        lines.push_back("Install the program with its data (cmake --install), or copy share/orva there.");
    } else {
        lines.push_back("The UI could not be built from the skin in:");
        lines.push_back("    " + skin);
        lines.push_back("The lines above this one in the program's output say what is wrong.");
    }
    return lines;
}

bool close_app_core(Core& core) {
    // Runs before anything is reported, so a data folder error does not keep the save from being
    // tried.
    const std::vector<Core::Save_Failure> failed = close_core(core);
    if (!core.data_folder_error().empty()) {
        std::fprintf(stderr, "OrvaStudio: error: %s\n", core.data_folder_error().c_str());
        // With a started core control goes on past this test, so single files that failed are
        // named as well.
        if (!core.initialised()) {
            print_line(0, "shutdown: error: nothing saved: the data folder cannot be written");
            return false;
        }
    }
    // Reached only without a data folder error, so a core that never started counts as a clean
    // end.
    if (!core.initialised()) {
        print_line(0, "shutdown: nothing to save (the core did not start)");
        return true;
    }
    if (failed.empty()) {
        print_line(0, "shutdown: preferences and state saved");
        // Even with every file written, a data folder error from the start makes the result false.
        return core.data_folder_error().empty();
    }
    for (const Core::Save_Failure& f : failed)
        std::fprintf(stderr, "OrvaStudio: error: %s not saved [%s]: %s\n", f.what.c_str(), f.path.c_str(),
                     f.reason.c_str());
    print_line(0, "shutdown: error: %d files not saved; changes of this session to them are lost",
               static_cast<int>(failed.size()));
    return false;
}

// Saves directly instead of going through close_core, and leaves window, UI and audio alone. Both
// kinds of fault are gathered in one flag: a core that did not start gives 3 without a data folder
// error and 2 with one.
int save_app_session_at_display_loss(Core& core) {
    bool saved = true;
    if (!core.data_folder_error().empty()) {
        std::fprintf(stderr, "OrvaStudio: error: %s\n", core.data_folder_error().c_str());
        saved = false;
    }
    if (!core.initialised()) {
        print_line(0, saved ? "shutdown: nothing to save (the core did not start)"
                            : "shutdown: error: nothing saved: the data folder cannot be written");
    } else if (core.save_session_files()) {
        // The flag is not set back to true here, so an earlier data folder error still decides the
        // exit status.
        print_line(0, "shutdown: preferences and state saved");
    } else {
        const std::vector<Core::Save_Failure> failed = core.save_failures();
        for (const Core::Save_Failure& f : failed)
            std::fprintf(stderr, "OrvaStudio: error: %s not saved [%s]: %s\n", f.what.c_str(), f.path.c_str(),
                         f.reason.c_str());
        print_line(0, "shutdown: error: %d files not saved; changes of this session to them are lost",
                   static_cast<int>(failed.size()));
        saved = false;
    }
    return saved ? k_exit_window_lost : k_exit_files_not_saved;
}

} // namespace QEV::CORE
