// OrvaStudio: the standalone program. Builds the product core, the audio
// device layer, the UI and its desktop window, runs the window's loop on the
// main thread and shuts down in order: preferences and state saved, audio
// stopped and closed (bounded: a stream whose server is gone is abandoned),
// UI deleted, core closed (the files saved again when anything changed). The
// same shutdown follows a close request, SIGINT or SIGTERM, and a window
// destroyed by another program or a display connection that ended; a
// program still running some seconds after SIGINT or SIGTERM ends itself.
// While it runs, the loop asks a few times a second whether the audio
// stream ended by itself (its server went away) and says so. Exit status:
// 0; 1 when the window could not be opened; 2 when a preference or state
// file could not be saved at the end, or the data folder could not be
// written (each named on standard error with the reason); 3 when the window
// or its display was lost, at any moment after the display opened (after
// saving).

#include "app/App_Startup.h"
#include "render/App_UI_Wnd.h"
#include "app/GLFW_App_Wnd.h"
#include "app/GLFW_Port.h"
#include "app/Port_AudioIO.h"
#include "app/Standin_UI.h"
#include "foundation/Debug_Log.h"
#include "foundation/Format.h"
#include "platform/Platform.h"
#include "product/ORVA.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main() {
    using namespace QEV;
    // Every console line shows at once. The core's diagnostic lines go to
    // the log files; only errors and warnings among them reach the console.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    dlog().set_echo_console(Debug_Log::Console::errors_only);
    // A write past the file-size limit fails with EFBIG, which the saves
    // report like a full disk, instead of ending the program (SIGXFSZ's
    // default) halfway through a save.
    std::signal(SIGXFSZ, SIG_IGN);
    // A write to the display's socket after the server went away fails
    // (the loss is then seen and ends the program in order) instead of
    // ending it with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    // The window system starts first: the core asks it for the display's
    // size and scale while it starts. A display lost from its opening until
    // the core has started ends the program as a loss, with nothing to save
    // yet.
    UI::GLFW_Port::set_start_loss_exit([] {
        std::fprintf(stderr, "OrvaStudio: error: the connection to the display was lost; ending\n");
        return CORE::k_exit_window_lost;
    });
    auto port = std::make_unique<UI::GLFW_Port>();
    if (!port->init_library()) {
        std::fprintf(stderr, "OrvaStudio: the window system did not start (no display?)\n");
        return 1;
    }
    // Before any thread starts: a display lost from here on (while the data
    // installs, the core starts, the skin is built) ends as a loss after the
    // window does, instead of Xlib ending the process under running threads.
    port->install_display_loss_handlers();
    UI::GLFW_Port::install_display_provider();
    UI::GLFW_Port::install_close_signals();

    auto core = std::make_unique<CORE::IMPL::ORVA>();
    auto audio = std::make_unique<CORE::Port_AudioIO>();
    CORE::start_app_core(*core, *audio);
    // A display lost from here until the window's loop runs is found in the
    // middle of GLFW's or the driver's calls, which cannot go on: the
    // session is saved and the program ends there.
    UI::GLFW_Port::set_start_loss_exit([&core] {
        std::fprintf(stderr, "OrvaStudio: error: the connection to the display was lost; saving and ending\n");
        return CORE::save_app_session_at_display_loss(*core);
    });

    // The product UI from the skin; without a usable skin the window still
    // opens, with the empty stand-in frame. The driver compiles the UI's
    // costliest shader programs on a helper thread while its views are built.
    UI::GLFW_Port& window_system = *port;
    auto desktop = std::make_unique<UI::GLFW_App_Wnd>(std::move(port));
    std::unique_ptr<UI::I_App_UI> ui;
    auto product_ui = std::make_unique<UI::App_UI_Wnd>(*core);
    desktop->compile_programs_ahead(*product_ui);
    if (product_ui->build()) {
        ui = std::move(product_ui);
    } else {
        // The stand-in frame and the console say what is missing and where
        // the program looked.
        std::vector<std::string> report = CORE::no_ui_report(*core, platform::product_data_search());
        std::fprintf(stderr, "OrvaStudio: error: no UI; showing a stand-in frame\n");
        for (const std::string& line : report) std::fprintf(stderr, "OrvaStudio: %s\n", line.c_str());
        auto standin = std::make_unique<UI::Standin_UI>(*core);
        standin->set_message(std::move(report));
        ui = std::move(standin);
        product_ui.reset();
    }
    core->set_ui_wnd(ui->core_face());
    desktop->set_ui(std::move(ui));
    const bool opened = desktop->init();
    UI::GLFW_Port::set_start_loss_exit(nullptr);
    if (opened) {
        // Made with the window; again here, as GLFW resets the error
        // handler whenever the window's set-up makes a context.
        window_system.install_display_loss_handlers();
        core->on_ui_created();
        // A stream that ends by itself is found within this period.
        desktop->set_periodic_task([&core] { core->check_audio_stream(); }, CORE::k_app_audio_check_s);
        desktop->run_main_loop();
    }
    using Window_Loss = UI::GLFW_Port::Window_Loss;
    const Window_Loss loss = UI::GLFW_Port::window_loss();
    if (!opened && loss == Window_Loss::none)
        std::fprintf(stderr, "OrvaStudio: the window could not be opened: %s\n", desktop->error().c_str());
    if (loss != Window_Loss::none)
        std::fprintf(stderr, "OrvaStudio: error: %s; saving and ending\n",
                     loss == Window_Loss::display_lost ? "the connection to the display was lost"
                                                       : "the window was destroyed by another program");
    std::unique_ptr<UI::UI_Wnd_I> window = std::move(desktop);

    // The session is written before the audio layer is asked to stop: what
    // it does next cannot cost the user's changes.
    CORE::save_app_session(*core);
    CORE::stop_app_audio(*core, *audio);
    audio.reset();
    print_line(0, "shutdown: audio closed");
    CORE::close_app_window(*core, window);
    print_line(0, "shutdown: UI deleted");
    const bool saved = CORE::close_app_core(*core);
    core.reset();
    print_line(0, "shutdown: core closed");
    if (!opened && loss == Window_Loss::none) return 1;
    const int status = !saved ? CORE::k_exit_files_not_saved : loss != Window_Loss::none ? CORE::k_exit_window_lost : 0;
    if (loss == Window_Loss::display_lost) {
        // Everything is written and closed. The GL libraries' own ends at
        // exit would still talk to the display, and a loss met by another
        // thread inside Xlib leaves the connection's lock waiting for good.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
