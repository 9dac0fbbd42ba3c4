#pragma once
// One preset kind or file slot of the preset and file browser: its names,
// root folder, current location (bank / folder / file) and the tree of its
// root folder.

#include "foundation/Files.h"
#include "foundation/Str.h"

#include <cstdint>

namespace QEV::CORE {

struct FS_TYPE {
    enum Source_State : int32_t { k_from_browser = 0, k_from_project = 1, k_from_state = 2, k_initial = 3 };
    enum Kind_Code : int32_t { k_preset_kind = 0, k_file_slot = 1 };

    sz::string root;         ///< absolute root folder
    sz::string name;         ///< display name ("Full", "Profile 1")
    sz::string description;  ///< file browser info line
    sz::string key;          ///< "full", "profile[1]", ...
    sz::string ext;          ///< extension without the dot ("yaml")
    /// Further extensions the slot's reader takes (without the dot: "flac",
    /// "aiff"); listed like `ext`, in any letter case, by their whole names.
    Str_List more_exts;
    sz::string dialog_label; ///< file-type label of the native dialog
    sz::string default_name; ///< proposed by a save when no file is chosen
    int32_t source_state = k_initial;
    int32_t kind_code = k_preset_kind;
    sz::string default_bank, default_folder, default_file;
    sz::string bank, folder, file; ///< current location; file empty = none
    int32_t bank_index = 0, folder_index = 0, file_index = -1;
    /// Why the preset at `load_error_loc` (a `get_loc(2)` text) was refused
    /// when it was last chosen; empty when the last load went through.
    sz::string load_error, load_error_loc;
    /// The location (a `get_loc(2)` text) of the preset last saved from the
    /// browser; the browser's line says "saved" while it is the chosen one.
    sz::string saved_loc;
    /// What the preset at `load_note_loc` lacked when it was last loaded
    /// (read only in part: values missing, its last line cut short); empty
    /// when the last load read it whole.
    sz::string load_note, load_note_loc;
    FS_NODE tree;

    /// 0: bank; 1: bank/folder; 2: bank/folder/file; other depths: "".
    sz::string get_loc(int32_t depth) const;
    /// root/bank/folder/file.ext, or root/bank/folder/file when the file
    /// was listed with its own extension ("take.flac"; `listed_file_path`).
    sz::string get_path() const;
    /// root/bank/folder/name.ext (or root/bank/folder/name as `get_path`).
    sz::string get_entry_path(std::string_view entry) const;
    /// Takes bank, folder and file from "bank/folder/file" (pieces trimmed,
    /// empty pieces dropped); fewer than three pieces change nothing.
    void set_loc(std::string_view location);
    /// True while the chosen file is the one whose load was refused last
    /// (`load_error` says why).
    bool refused_file_chosen() const;
    /// True while the chosen file is the one last loaded only in part
    /// (`load_note` says what it lacked).
    bool partial_file_chosen() const;
    /// True when `other` lists the same root folder with the same extensions:
    /// its tree is what `scan` would give this one, keys aside.
    bool lists_like(const FS_TYPE& other) const;
    /// Takes the tree of `other` (which `lists_like` this one) as this one's,
    /// with this one's key in each node.
    void take_tree(const FS_TYPE& other);
    /// Rebuilds the tree from the root folder. A root that cannot be listed
    /// gives an empty tree (and a line on standard error).
    void scan();
    /// Frees every text and the tree.
    void clear();
};

/// True when two locations name the same parts ("bank/folder/file"; blanks
/// around the parts and empty parts aside).
bool same_location(std::string_view a, std::string_view b);

} // namespace QEV::CORE
