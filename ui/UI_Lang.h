#pragma once
// Language tables and font sets: every language of the skin's language
// folder held at once, the texts views show by key, the value and status
// texts looked up by dotted keys, the item texts of list parameters and the
// font sets that map the skin's logical font names to font names.
//
// The current language is the selected item of the list parameter
// `ui_pref_lang`, the current font set that of `ui_pref_fontset`; the tables
// keep no copy of either selection. [main-thread]
// The status-text lookups also run in the update procedures:
// [main-thread, timer-thread]

#include "foundation/Str.h"
#include "ui/UI_Def.h"

#include <cstdint>
#include <string_view>

namespace QEV::PRM {
class Param;
}

namespace QEV::UI {

/// Text key -> texts, selected by a language index.
using LANG_TEXT_TABLE = Str_Hash_Map<Str_List>;
/// Logical font name -> font name handed to the font loader.
using FONT_SET = Str_Hash_Map<sz::string>;

struct LANG_DATA {
    sz::string id;
    sz::string name;
    sz::string name2;
    Str_List fontset_names; ///< ascending byte order
    Str_Hash_Map<FONT_SET> fontsets;
    LANG_TEXT_TABLE ui_texts;
    LANG_TEXT_TABLE val_texts;
    /// Parameter key -> item label -> [text, second text].
    Str_Hash_Map<Str_Hash_Map<Str_List>> param_texts;
};

/// The text at the index (0 <= index < count), else the first text; empty
/// for a missing key or an empty list.
sz::string find_lang_text(const LANG_TEXT_TABLE& table, std::string_view key, int32_t index);

class UI_Lang_Tables {
public:
    /// The two list parameters the tables read their selection from; they
    /// must outlive the tables (the window passes the core's `ui_sh` members).
    UI_Lang_Tables(PRM::Param& pref_lang, PRM::Param& pref_fontset) : pref_lang_(&pref_lang), pref_fontset_(&pref_fontset) {}

    /// Points the tables at other selection parameters (the core's UI
    /// preferences once a core is linked).
    void set_params(PRM::Param& pref_lang, PRM::Param& pref_fontset) {
        pref_lang_ = &pref_lang;
        pref_fontset_ = &pref_fontset;
    }

    Str_Hash_Map<LANG_DATA> lang_map;
    sz::string lang_err_text;
    /// Problems the last load survived (stray entries, missing font folders).
    int32_t warnings = 0;

    /// Reads every language of the folder (sorted by name) and rebuilds the
    /// items of `ui_pref_lang`, then re-selects the item whose label is the
    /// parameter's stored text (else item 0). False at the first language
    /// that fails, with an error line under "skin".
    bool load_lang(const UI_Def& def, const sz::string& lang_folder);

    /// The current language id (the display text of `ui_pref_lang`).
    const sz::string& get_cur_lang();
    /// A reference to the `ui_texts` text, or to `lang_err_text` holding
    /// "<err>" (no such key or language) or "<err2>" (index out of range).
    const sz::string& get_lang_entry(std::string_view lang_id, std::string_view key, int32_t index);
    /// `get_lang_entry` for the current language; the key when the text is empty.
    sz::string get_lang_entry_cur(std::string_view key, int32_t index);
    /// "@{key}" and "cnv.val.*" keys looked up; any other key unchanged.
    sz::string get_lang_dyn_text(std::string_view key, int32_t index);
    /// The current language's `val_texts` text, or the key.
    sz::string get_lang_text(std::string_view key, int32_t index);
    /// `get_lang_text` used as a printf format for the further arguments,
    /// whose kinds the caller names, one letter per argument ('s' text, 'd'
    /// integer, 'f' floating point; see `format_matches`). A text whose
    /// conversions do not match is returned unformatted, with an error line
    /// under "ui", so a language file can never make the formatter read
    /// arguments that were not passed.
    sz::string get_lang_text_fmt(std::string_view key, int32_t index, std::string_view kinds, ...);
    /// The current font set of the current language, created empty when
    /// missing; a logical font name it lacks stands for itself.
    FONT_SET& get_lang_fontset();
    /// Rebuilds the choices of `ui_pref_fontset` from the current language's
    /// font sets (value the ordinal, label the set's name) and selects one:
    /// the parameter's text value when it has one, else the current
    /// language's entry in `remembered` (the "language=set;..." pairs of
    /// `ui_pref_fontset_string`). A name no choice has selects none (index
    /// -1); without a name the selection stays as it is.
    void rebuild_fontset_choices(const Str_Map& remembered);

private:
    PRM::Param* pref_lang_;
    PRM::Param* pref_fontset_;
};

} // namespace QEV::UI
