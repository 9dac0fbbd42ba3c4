#pragma once
// A product core started on throw-away XDG folders with a given skin as its
// current skin, for checking a skin against what the product looks up and
// for building the UI from it in tests and benchmarks. The folders are made
// below the system's temporary folder and removed (with the environment
// restored) by the destructor. [main-thread]

#include "foundation/Str.h"
#include "product/ORVA.h"

#include <memory>
#include <string>
#include <vector>

namespace QEV::UI {

class Product_Skin_Session {
public:
    /// Starts the core (`init_path`, `init`, `post_init`, 48 kHz) with the
    /// product's factory data; timer 0 is stopped (call `settle`). With a
    /// non-empty `skin_folder`, the core's skin folder is replaced by a copy
    /// of it after the core started (the core read its own "ui.yaml" and
    /// colour map from the factory copy), so a UI built afterwards reads
    /// exactly that skin. Lines of the start go to the log as usual.
    /// `deliverable` chooses the standalone's core (the default) or a
    /// plug-in's (views marked for the other one are not built).
    explicit Product_Skin_Session(const std::string& skin_folder = {}, CORE::Deliverable deliverable = {});
    ~Product_Skin_Session();
    Product_Skin_Session(const Product_Skin_Session&) = delete;
    Product_Skin_Session& operator=(const Product_Skin_Session&) = delete;

    /// False (with the reason in `error`) when the folders, the copy or the
    /// core's start failed.
    bool ok() const { return error.empty(); }
    CORE::IMPL::ORVA& core() { return *core_; }
    /// Runs the update procedures until none is left marked (bounded).
    void settle();
    /// The core's current skin folder (inside the throw-away folders).
    std::string skin_folder() const;
    const std::string& root() const { return root_; }

    std::string error;

private:
    struct Saved_Env {
        std::string name, value;
        bool had;
    };
    std::string root_;
    std::vector<Saved_Env> saved_;
    std::unique_ptr<CORE::IMPL::ORVA> core_;
};

} // namespace QEV::UI
