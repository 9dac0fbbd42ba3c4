/*
 * Builds a small skin on disk, file by file, and collects what the debug log echoes to standard
 * output. A test writes the base skin first, then adds or changes single files, and opens a
 * Log_Capture before the code whose lines it wants. The capture runs until the first text() call
 * or the destructor, whichever comes first.
 */
#include "ui/Skin_Fixture.h"

#include "foundation/Debug_Log.h"

namespace uitest {

void write_base_skin(const testsupport::Temp_Dir& d) {
    // The names under main must match the paths written below; renaming a folder or file means
    // changing both places.
    d.write("ui.yaml", R"Y(ui:
  aspect: 1.6
config:
  main:
    template: tpl
    view: views
    language: lang
    theme: theme
    var: var
    viewset: viewsets.yaml
    event: events.yaml
    layout: wide
    color: colors.yaml
)Y");
    d.write("viewsets.yaml", "view_page(content):\n  item: [main, fx]\n");
    // "hide_view(a, b)" is quoted because a bare comma inside a YAML flow list would split it into
    // two entries.
    d.write("events.yaml", R"Y(page:
  event: param_value(view_page(content), gain)
  branch:
    view_page(content)=1: set_viewset_item(content, fx); x.pos = 2
    gain=2 & mode = on: [show_view(a), "hide_view(a, b)", ignored]
bare:
  event: param_value
  branch:
    view_page(content)=*: single
)Y");
    // The id is built into most texts, giving de_title and en_title, so a test can tell which
    // language a text came from.
    for (const char* id : {"de", "en"}) {
        const std::string l = std::string("lang/") + id + "/";
        d.write(l + "info.yaml", std::string("info:\n  name: [") + id + "_name, " + id + "_name2]\n");
        d.write(l + "font/main/fonts.yaml", "label: DejaVuSans\nvalue: DejaVuSans-Bold\n");
        d.write(l + "font/narrow/fonts.yaml", "label: DejaVuSansCondensed\n");
        d.write(l + "param/p.yaml", std::string("mode:\n  on: [") + id + "_on, " + id + "_ON]\n  off: " + id + "_off\n");
        d.write(l + "ui/u.yaml", std::string("title: [") + id + "_title, " + id + "_title2]\ntip: " + id + "_tip\n");
        // The quotes are needed: a plain YAML scalar cannot start with "%".
        d.write(l + "val/v.yaml", "audio.io.info.plg: \"%.0f Hz, %d samples\"\ncnv.val.gain: [gain0, gain1]\n");
    }
    for (const char* id : {"dark", "light"}) {
        const std::string t = std::string("theme/") + id + "/";
        d.write(t + "info.yaml", std::string("info:\n  name: ") + id + "_name\n");
        // accent appears under .macro and at the top level with different colours, so a mix-up of
        // the two shows in the value.
        d.write(t + "color/base.yaml", ".macro:\n  accent: \"RGB(1, 2, 3)\"\nbg: \"RGB(0, 0, 0)\"\naccent: \"RGB(9, 9, 9)\"\n");
        d.write(t + "paint/shared.yaml", "knob_paint:\n  code: \"f0=lin(x.v)\"\n  assign: [knob_body, knob_cap]\n");
    }
    // Stand-ins for the font files the font sets name (never opened here).
    for (const char* font : {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSansCondensed"}) d.write(std::string("res/font/") + font, "");
    // w_half depends on w and comes to 800 / 2 = 400.
    d.write("var/layout.yaml", "w: 800\nw_half: w / 2\ntitle.str: Main window\n");
    d.write("tpl/knob.yaml", "type: knob\nsize: 40\n");
    d.write("tpl/panels/panel.yaml", "type: box\n");
    d.write("views/main.yaml", "a:\n  template: knob\n  param: gain\n~b:\n  type: box\nc:\n  template: panels/panel\n<STOP>:\n  type: box\nd:\n  type: box\n");
    // This file names the template by its bare name, panel, while views/main.yaml uses the
    // relative name panels/panel for the same file.
    d.write("views/panels/fx.yaml", "fx_panel:\n  template: panel\nfx_knob:\n  template: knob\n");
}

Log_Capture::Log_Capture() {
    for (const char* tag : {"skin", "var", "ui"}) dlog().set_echo(tag, true);
    // GoogleTest allows one standard output capture at a time, so two open Log_Capture objects
    // must not overlap.
    testing::internal::CaptureStdout();
}

// Closes a capture that was never read; left open, it would make the next one abort.
Log_Capture::~Log_Capture() { (void)text(); }

// The first call ends the capture and stores the text. Later calls return that same text, without
// anything printed in between.
const std::string& Log_Capture::text() {
    if (open_) {
        text_ = testing::internal::GetCapturedStdout();
        open_ = false;
    }
    return text_;
}

} // namespace uitest
