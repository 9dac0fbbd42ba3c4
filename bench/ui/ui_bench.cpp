// Loading a skin of realistic size: the UI definition with its variable
// sets, two languages and two themes, 150 view files, 20 templates and an
// event file. The view documents are read too, as the build does.

#include "ui/UI_Def.h"
#include "ui/UI_Def_Tables.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders, so callers can name nested paths directly. The temporary
// stream closes at the end of the statement, which puts the text on disk before anything loads it.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string n(int i) { return std::to_string(i); }

// The skin is written once per process into a temporary folder.
class Bench_Skin {
public:
    Bench_Skin() {
        // A writable array, because mkdtemp replaces the X's in place with the unique suffix.
        char tmpl[] = "/tmp/orva_ui_bench_XXXXXX";
        root_ = mkdtemp(tmpl);
        const fs::path r = root_;
        // The folder and file names given here must match the paths written below.
        write(r / "ui.yaml", "ui: {aspect: 1.6}\nconfig:\n  main:\n    template: tpl\n    view: views\n"
                             "    language: lang\n    theme: theme\n    var: var\n    viewset: viewsets.yaml\n"
                             "    event: events.yaml\n");
        write(r / "viewsets.yaml", "view_page(content):\n  item: [a, b, c, d]\n");
        std::string ev;
        // Each event gets a branch for 1 and one for 0, the first written as a statement string
        // with a semicolon and the second as a list, so both forms are parsed.
        for (int i = 0; i < 40; ++i)
            ev += "ev" + n(i) + ":\n  event: param_value(p" + n(i) + ")\n  branch:\n    p" + n(i) +
                  "=1: show_view(v" + n(i) + "); x" + n(i) + "=2\n    p" + n(i) + "=0: [hide_view(v" + n(i) +
                  "), show_view(w)]\n";
        write(r / "events.yaml", ev);
        std::string vars;
        for (int i = 0; i < 100; ++i) vars += "c" + n(i) + ": " + n(i * 10) + "\n";
        // Every `e` variable is an expression over two `c` constants: e5 is c5 * 2 + c6 / 4, or 50
        // * 2 + 60 / 4 = 115. The modulo keeps the second name in range, so e99 refers back to c0.
        for (int i = 0; i < 100; ++i) vars += "e" + n(i) + ": c" + n(i) + " * 2 + c" + n((i + 1) % 100) + " / 4\n";
        write(r / "var/layout.yaml", vars);
        for (const char* id : {"en", "de"}) {
            const fs::path l = r / "lang" / id;
            write(l / "info.yaml", std::string("info:\n  name: [") + id + ", " + id + "2]\n");
            write(l / "font/main/fonts.yaml", "label: DejaVuSans\nvalue: DejaVuSans-Bold\ntitle: DejaVuSerif\n");
            std::string ui, param, val;
            for (int i = 0; i < 600; ++i) ui += "tip" + n(i) + ": [\"Tooltip text " + n(i) + "\", second]\n";
            for (int i = 0; i < 80; ++i)
                param += "list" + n(i) + ":\n  a: [Alpha, A]\n  b: [Beta, B]\n  c: Gamma\n";
            for (int i = 0; i < 100; ++i) val += "cnv.val.k" + n(i) + ": \"value " + n(i) + "\"\n";
            write(l / "ui/texts.yaml", ui);
            write(l / "param/items.yaml", param);
            write(l / "val/values.yaml", val);
        }
        for (const char* id : {"dark", "light"}) {
            const fs::path t = r / "theme" / id;
            write(t / "info.yaml", std::string("info:\n  name: ") + id + "\n");
            std::string colors = ".macro:\n  accent: \"HSL(10, 0.5, 0.5)\"\n";
            for (int i = 0; i < 150; ++i) colors += "col" + n(i) + ": [\"RGB(" + n(i) + ", 10, 20)\", \"RGB(1, 2, 3)\"]\n";
            write(t / "color/base.yaml", colors);
            std::string paints;
            // Paint i uses colour i, which exists because 150 colours are written above. It is
            // assigned to elements i and i + 100; with 60 paints the two ranges (0 to 59, 100 to
            // 159) do not overlap, so no element gets two paints.
            for (int i = 0; i < 60; ++i)
                paints += "paint" + n(i) + ":\n  code: \"f0=lin(x.v); r0=color(col" + n(i) + ")\"\n  assign: [el" +
                          n(i) + ", el" + n(i + 100) + "]\n";
            write(t / "paint/shared.yaml", paints);
        }
        // The first ten templates go straight into `tpl` and the rest into `tpl/panels`, while the
        // views name both kinds by bare file name.
        for (int i = 0; i < 20; ++i)
            write(r / "tpl" / (i < 10 ? "" : "panels") / ("t" + n(i) + ".yaml"),
                  "type: knob\nsize: 40\nrender:\n  body: {type: shape, prop: {paint: knob_paint}}\n"
                  "  label: {type: text, prop: {font: label(12), color: col1}}\n");
        // 150 files of six views give 900 distinct view names, spread over eight group folders.
        // Templates rotate with file and view: file 18 uses t18, t19, then t0 to t3. Only p0 to
        // p5, c0 to c5, e0 to e5 and tip0 to tip5 are referenced, all of them within the ranges
        // written above.
        for (int f = 0; f < 150; ++f) {
            std::string views;
            for (int v = 0; v < 6; ++v) {
                const std::string name = "view_" + n(f) + "_" + n(v);
                views += name + ":\n  template: t" + n((f + v) % 20) + "\n  param: p" + n(v) +
                         "\n  layout:\n    pos: [c" + n(v) + ", e" + n(v) + "]\n    size: [40, 40]\n"
                         "  tooltip: tip" + n(v) + "\n  tag: [page, t" + n(v) + "]\n";
            }
            write(r / "views" / ("group" + n(f % 8)) / ("file" + n(f) + ".yaml"), views);
        }
    }
    ~Bench_Skin() { fs::remove_all(root_); }
    const std::string& path() const { return root_; }

private:
    std::string root_;
};

// The skin is static because the library may call this function several times while it settles on
// an iteration count; the files are written on the first call, outside the timed loop, and removed
// at normal process exit. Each iteration loads into a fresh definition and fresh tables, so
// building and destroying them is part of the time.
void BM_Skin_Load(benchmark::State& state) {
    static Bench_Skin skin;
    const sz::string folder(skin.path());
    bool ok = true;
    std::size_t views = 0;
    for (auto _ : state) {
        QEV::UI::UI_Def def;
        QEV::UI::UI_Def_Tables tables;
        // Once a load fails, the short circuit skips the remaining ones, and the run is reported
        // as an error after the loop.
        ok = ok && QEV::UI::load_ui_definition(def, folder, tables);
        views = def.view_names.size();
        benchmark::DoNotOptimize(def);
    }
    state.counters["views"] = static_cast<double>(views);
    if (!ok) state.SkipWithError("the skin did not load");
}
BENCHMARK(BM_Skin_Load)->Unit(benchmark::kMillisecond);

} // namespace
