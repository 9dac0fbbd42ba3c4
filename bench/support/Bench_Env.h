#pragma once
// Temporary data and state folders for a benchmark that starts a core: the
// XDG variables point into a folder of the process's own, and the skin
// folder holds the two files a core needs to start (colours and UI sizes).
// The folder is removed when the environment goes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace orva_bench {

struct Bench_Env {
    /// `name` names the folder; `skin` is the skin folder below the data
    /// folder ("Vantrel/product/ORVA/skin/default" for the product core).
    explicit Bench_Env(const std::string& name, const std::string& skin = "Vantrel/product/ORVA/skin/default") {
        namespace fs = std::filesystem;
        root = fs::temp_directory_path() / ("orva_" + name + "_bench_" + std::to_string(::getpid()));
        const fs::path skin_dir = root / "data" / skin;
        fs::create_directories(skin_dir);
        std::ofstream(skin_dir / "colors.yaml") << "base:\n  bg: [\"#000\", \"#111\"]\n";
        std::ofstream(skin_dir / "ui.yaml") << "ui:\n  aspect: 1.6\n";
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    }
    ~Bench_Env() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    Bench_Env(const Bench_Env&) = delete;
    Bench_Env& operator=(const Bench_Env&) = delete;

    std::filesystem::path root;
};

} // namespace orva_bench
