// Language tables: loading order, font sets, item texts, the lookups and
// their fallbacks, and formats that come from language files.

#include "ui/Skin_Fixture.h"
#include "ui/UI_Def_Tables.h"
#include "ui/UI_Lang.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace QEV::UI;
using testsupport::Temp_Dir;
using uitest::Log_Capture;

namespace {

// Checks language loading from real files and, separately, the text lookups. Load tests build a
// skin in a temporary folder through Lang_Skin, add or remove files, then call load(), which reads
// the folder as it stands at that moment and fills lang_map and the pref_lang items. Lookup tests
// skip the files: their fixture fills one language record by hand and selects it, so each expected
// text can be traced to an entry in SetUp. The last test leaves the tables untouched to show the
// fallbacks alone.
std::vector<std::string> strs(const Str_List& l) { return {l.begin(), l.end()}; }

struct Lang_Skin {
    Temp_Dir dir;
    UI_Def def;
    UI_Def_Tables t;
    bool ok = false;
    std::string log;

    // The stored text must be in place before load(), because load_lang picks the selected item by
    // comparing labels with it.
    explicit Lang_Skin(const char* kept = "") {
        uitest::write_base_skin(dir);
        t.pref_lang.cur.text = kept;
    }
    bool load() {
        Log_Capture cap;
        ok = t.langs.load_lang(def, sz::string(dir.path() + "/lang"));
        // Copied to a member because the capture ends with this function, while the assertions
        // print the log after it has returned.
        log = cap.text();
        return ok;
    }
};

TEST(Load_Lang, ItemsInNameOrderAndSelectionByStoredText) {
    struct Case {
        const char* kept;
        int32_t selected;
    };
    // Items are numbered in name order, so "de" is 0 and "en" is 1. A stored "en" therefore
    // selects 1, while "fr" matches no item and falls back to 0.
    for (const Case& c : {Case{"en", 1}, Case{"de", 0}, Case{"fr", 0}, Case{"", 0}}) {
        Lang_Skin s(c.kept);
        ASSERT_TRUE(s.load()) << s.log;
        // An ASSERT, since the lines below index both items and must not run on a shorter list.
        ASSERT_EQ(s.t.pref_lang.items.size(), 2u);
        EXPECT_EQ(s.t.pref_lang.items[0].label, "de");
        EXPECT_EQ(s.t.pref_lang.items[0].value, 0.0f);
        EXPECT_EQ(s.t.pref_lang.items[1].label, "en");
        EXPECT_EQ(s.t.pref_lang.items[1].value, 1.0f);
        EXPECT_EQ(s.t.pref_lang.items[1].text, "en_name");
        EXPECT_EQ(s.t.pref_lang.items[1].text2, "en_name2");
        EXPECT_EQ(s.t.pref_lang.cur.list_index, c.selected) << c.kept;
    }
}

TEST(Load_Lang, FontSetsAndItemTexts) {
    Lang_Skin s("en");
    s.dir.write("lang/en/font/A/x.yaml", "label: Upper\n");
    s.dir.write("lang/en/font/b/x.yaml", "label: B1\n");
    s.dir.write("lang/en/font/b/y.yaml", "label: B2\n");
    // A folder without files still counts as a font set; it is listed by name and has no entries.
    s.dir.mkdir("lang/en/font/a");
    s.dir.write("lang/en/param/q.yaml", "single: text\nseq: [a, b]\n");
    s.dir.write("lang/en/info.yaml", "info:\n  name: [one, two, three]\n");
    ASSERT_TRUE(s.load()) << s.log;
    const LANG_DATA& en = s.t.langs.lang_map.at("en");
    // Two sets come from the base skin and three from this test. Upper case sorts before lower
    // case, which puts "A" ahead of "a".
    EXPECT_EQ(strs(en.fontset_names), (std::vector<std::string>{"A", "a", "b", "main", "narrow"}));
    EXPECT_TRUE(en.fontsets.at("a").empty());
    EXPECT_EQ(en.fontsets.at("b").at("label"), "B2"); // the later file of a set wins
    EXPECT_EQ(en.name2, "two");
    EXPECT_EQ(strs(en.param_texts.at("mode").at("on")), (std::vector<std::string>{"en_on", "en_ON"}));
    EXPECT_EQ(strs(en.param_texts.at("mode").at("off")), (std::vector<std::string>{"en_off"}));
    // at() throws on an absent key, so these two lines also show that "single" and "seq" were
    // recorded, although neither holds a map of values as "mode" does.
    EXPECT_TRUE(en.param_texts.at("single").empty());
    EXPECT_TRUE(en.param_texts.at("seq").empty());

    // No set chosen yet: the language's first set (sorted names) serves.
    EXPECT_EQ(s.t.langs.get_lang_fontset().at("label"), "Upper");
    // The current font set of the current language.
    s.t.pref_fontset.add_item(0, "narrow");
    // Item 0 of this hand-made list is "narrow", whereas set 0 of the language is "A". Getting the
    // narrow font shows that the set is found by the item's name and not by its index.
    s.t.pref_fontset.select_item(0);
    EXPECT_EQ(s.t.langs.get_lang_fontset().at("label"), "DejaVuSansCondensed");
}

TEST(Load_Lang, FontSetChoicesFollowTheLanguage) {
    // The base skin's "en" has the sets "main" and "narrow". The choice is
    // the stored text, else the language's remembered set, else unchanged.
    struct Case {
        const char* name;
        const char* stored;
        const char* remembered;
        int32_t selected;
    };
    // With sets main = 0 and narrow = 1, a stored "main" beats the remembered "narrow" and gives
    // 0. A stored name that matches no set gives -1 instead of falling through. When only "de" is
    // remembered, "en" has no choice of its own and the index stays as it was.
    const Case cases[] = {{"stored_text", "main", "en=narrow", 0},
                          {"remembered", "", "de=narrow; en=main", 0},
                          {"unknown_name", "wide", "", -1},
                          {"nothing_named", "", "de=main", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lang_Skin s("en");
        ASSERT_TRUE(s.load()) << s.log;
        s.t.pref_fontset.add_item(0, "old");  // items of an earlier language go
        // Starting from 1 makes "unchanged" distinguishable from a match on "main" (0) and from no
        // match (-1).
        s.t.pref_fontset.cur.list_index = 1;
        s.t.pref_fontset.cur.text = c.stored;
        Str_Map remembered;
        // Turns "de=narrow; en=main" into one entry per language, trimming the blank after the
        // semicolon so that the second key is "en".
        parse_key_value_list(remembered, c.remembered, cs_semicolon, cs_equals, cs_whitespace);
        s.t.langs.rebuild_fontset_choices(remembered);
        ASSERT_EQ(s.t.pref_fontset.items.size(), 2u);
        EXPECT_EQ(s.t.pref_fontset.items[0].label, "main");
        EXPECT_EQ(s.t.pref_fontset.items[1].label, "narrow");
        EXPECT_EQ(s.t.pref_fontset.items[1].value, 1.0f);
        EXPECT_EQ(s.t.pref_fontset.cur.list_index, c.selected);
    }
}

TEST(Load_Lang, SingleNameServesAsSecondName) {
    Lang_Skin s;
    s.dir.write("lang/de/info.yaml", "info:\n  name: Deutsch\n");
    s.dir.write("lang/en/info.yaml", "info: {}\n");
    ASSERT_TRUE(s.load()) << s.log;
    EXPECT_EQ(s.t.langs.lang_map.at("de").name2, "Deutsch");
    // "en" is item 1 because "de" sorts first.
    EXPECT_EQ(s.t.pref_lang.items[1].text, "en"); // no names: the label shows
}

TEST(Load_Lang, FailureKeepsEarlierLanguages) {
    Lang_Skin s;
    // "de" is read first and already has its item when "en" fails for want of this folder. After a
    // failed load, a record in lang_map therefore does not mean that the language can be chosen.
    std::filesystem::remove_all(s.dir / "lang/en/ui");
    EXPECT_FALSE(s.load());
    EXPECT_EQ(s.t.pref_lang.items.size(), 1u);
    EXPECT_TRUE(s.t.langs.lang_map.contains("en")); // partly filled, no item
}

// Lookups over tables filled in code: "A", "B" under "two", nothing under "none".
struct Lookup : testing::Test {
    UI_Def_Tables t;
    // "cnv.val" exists only in ui_texts and "cnv.val.gain" only in val_texts, so the text returned
    // tells which table answered.
    void SetUp() override {
        LANG_DATA& en = t.langs.lang_map["en"];
        en.id = "en";
        en.ui_texts["two"] = {"A", "B"};
        en.ui_texts["none"] = {};
        en.ui_texts["blank"] = {""};
        en.ui_texts["title"] = {"Title"};
        en.ui_texts["cnv.val"] = {"ui side"};
        en.val_texts["two"] = {"A", "B"};
        en.val_texts["none"] = {};
        en.val_texts["cnv.val.gain"] = {"Gain"};
        en.val_texts["fmt"] = {"%.0f Hz, %d samples"};
        en.val_texts["bad_fmt"] = {"%s Hz"};
        en.val_texts["long_fmt"] = {"%Lf Hz %d"};
        t.pref_lang.add_item(0, "en");
        // Lookups that take no language id use the selected item; without it they would give only
        // their fallbacks.
        t.pref_lang.select_item(0);
    }
};

TEST_F(Lookup, EntriesAndErrors) {
    struct Case {
        const char* key;
        int32_t index;
        const char* entry;     // get_lang_entry
        const char* entry_cur; // get_lang_entry_cur
        const char* text;      // get_lang_text
    };
    // An index outside the list, such as 2 or -1 for two entries, is "<err2>" for the entry
    // lookups, but get_lang_text falls back to the first text and, for an empty list, to the key.
    // A blank text comes back as it is only from get_lang_entry; the other two return the key.
    for (const Case& c : {Case{"two", 1, "B", "B", "B"}, Case{"two", 2, "<err2>", "<err2>", "A"},
                          Case{"two", -1, "<err2>", "<err2>", "A"}, Case{"none", 0, "<err2>", "<err2>", "none"},
                          Case{"blank", 0, "", "blank", "blank"}, Case{"missing", 0, "<err>", "<err>", "missing"}}) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.index));
        EXPECT_EQ(t.langs.get_lang_entry("en", c.key, c.index), c.entry);
        EXPECT_EQ(t.langs.get_lang_entry_cur(c.key, c.index), c.entry_cur);
        EXPECT_EQ(t.langs.get_lang_text(c.key, c.index), c.text);
    }
    EXPECT_EQ(t.langs.get_lang_entry("xx", "two", 0), "<err>");
}

TEST_F(Lookup, DynamicKeys) {
    struct Case {
        const char* key;
        int32_t index;
        const char* text;
    };
    // The @{} wrapper forces a lookup: "@{cnv.val}" finds the text that the bare "cnv.val" does
    // not. The bare "cnv.val.gain" is looked up even so, and other plain text passes through. An
    // empty wrapper is returned whole, while a missing key loses its wrapper.
    for (const Case& c : {Case{"@{}", 0, "@{}"}, Case{"cnv.val", 0, "cnv.val"}, Case{"@{title}", 0, "Title"},
                          Case{"@{cnv.val.gain}", 0, "Gain"}, Case{"cnv.val.gain", 0, "Gain"},
                          Case{"@{cnv.val}", 0, "ui side"}, Case{"plain.text", 0, "plain.text"},
                          Case{"@{two}", 1, "B"}, Case{"@{two}", 2, "A"}, Case{"@{two}", -1, "A"},
                          Case{"@{none}", 0, "none"}, Case{"@{missing}", 0, "missing"}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(t.langs.get_lang_dyn_text(c.key, c.index), c.text);
    }
    EXPECT_EQ(find_lang_text(t.langs.lang_map["en"].val_texts, "two", 5), "A");
    // At this level an empty list gives an empty text; falling back to the key is left to the
    // callers.
    EXPECT_EQ(find_lang_text(t.langs.lang_map["en"].val_texts, "none", 0), "");
}

// The letters describe the arguments in order, "fd" being a double and then an int. Conversions
// are compared with them first, since a mismatch in printf formatting is undefined behaviour.
TEST_F(Lookup, FormatsOnlyWhenConversionsMatch) {
    EXPECT_EQ(t.langs.get_lang_text_fmt("fmt", 0, "fd", 48000.0, 256), "48000 Hz, 256 samples");
    // A key without text is itself the format.
    EXPECT_EQ(t.langs.get_lang_text_fmt("no %d key", 0, "d", 5), "no 5 key");
    // "%s" does not fit a double, and "%Lf" wants a long double. Both texts come back unformatted.
    for (const char* key : {"bad_fmt", "long_fmt"}) {
        // A fresh capture for each key, so that the first error cannot satisfy the check for the
        // second.
        Log_Capture log;
        EXPECT_EQ(t.langs.get_lang_text_fmt(key, 0, "fd", 48000.0, 256), t.langs.get_lang_text(key, 0)) << key;
        EXPECT_NE(log.text().find("error: language text does not fit its arguments"), std::string::npos);
    }
}

TEST(Lookup_Without_Language, FallsBackToKeysAndEmptyFontSet) {
    UI_Def_Tables t;
    EXPECT_EQ(t.langs.get_lang_text("k", 0), "k");
    EXPECT_EQ(t.langs.get_lang_dyn_text("@{inner}", 0), "inner");
    EXPECT_EQ(t.langs.get_lang_entry("", "k", 0), "<err>");
    EXPECT_TRUE(t.langs.get_lang_fontset().empty());
    // Asking for texts can itself add a record, so the size of lang_map is no count of loaded
    // languages.
    EXPECT_EQ(t.langs.lang_map.size(), 1u); // an empty record for the missing language
}

} // namespace
