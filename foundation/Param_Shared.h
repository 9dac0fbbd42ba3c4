#pragma once
// The parts of a parameter that its declaration fixes for its whole life and
// that every table built from the same declarations holds alike: its texts
// (key, names, code, unit, default text), its tag list and its display
// rules. Each is kept once per process and shared read-only, so the many
// instances of a plug-in in one host (every instance builds its own table)
// hold one copy, and copying a parameter copies pointers.
//
// Lifetime: shared texts and tag lists stay for the whole process (their
// vocabulary is the declarations'); a shared rule list stays while a
// parameter refers to it.
// Threads: made while a table is declared, on any thread that builds a core;
// read from any thread (rule lists format with their expressions' own
// locks).

#include "foundation/Format_Rule.h"
#include "foundation/Str.h"
#include "foundation/Text.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QEV::PRM {

/// A text shared by every table of the process. Reads as a `sz::string`.
class Shared_Text {
public:
    /// The empty text.
    Shared_Text() noexcept;
    explicit Shared_Text(std::string_view text);
    Shared_Text& operator=(std::string_view text) { return *this = Shared_Text(text); }
    Shared_Text& operator=(const sz::string& text) { return *this = Shared_Text(std::string_view(text.data(), text.size())); }
    Shared_Text& operator=(const std::string& text) { return *this = Shared_Text(std::string_view(text)); }
    Shared_Text& operator=(const char* text) { return *this = Shared_Text(std::string_view(text)); }

    const sz::string& str() const noexcept { return *text_; }
    operator const sz::string&() const noexcept { return *text_; }
    const char* c_str() const noexcept { return text_->c_str(); }
    const char* data() const noexcept { return text_->data(); }
    std::size_t size() const noexcept { return text_->size(); }
    std::size_t length() const noexcept { return text_->size(); }
    bool empty() const noexcept { return text_->empty(); }
    char operator[](std::size_t i) const noexcept { return (*text_)[i]; }
    const char* begin() const noexcept { return text_->data(); }
    const char* end() const noexcept { return text_->data() + text_->size(); }

    std::string_view view() const noexcept { return {text_->data(), text_->size()}; }

    friend bool operator==(const Shared_Text& a, const Shared_Text& b) noexcept {
        return a.text_ == b.text_ || a.view() == b.view();
    }
    friend bool operator==(const Shared_Text& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Shared_Text& a, const sz::string& b) noexcept {
        return a.view() == std::string_view(b.data(), b.size());
    }
    friend bool operator==(const Shared_Text& a, const char* b) noexcept { return a.view() == std::string_view(b); }

private:
    const sz::string* text_;
};

/// Which stores and features a parameter belongs to: scope ("shared", "app"),
/// category ("preset", "state", "ab", "undo", "pref", "pref_color",
/// "pref_preset") and group names ("full", "base", ...).
struct Param_Tag {
    sz::string scope;
    sz::string category;
    Str_List groups;

    Param_Tag() = default;
    /// The group text is split at ",", each piece trimmed, empty pieces dropped.
    Param_Tag(std::string_view scope, std::string_view category, std::string_view group_text);
};

/// A parameter's tags, shared by every table of the process: a read-only
/// list of `Param_Tag`; `with` gives the list with one tag more.
class Tag_List {
public:
    /// No tags.
    Tag_List() noexcept;
    std::size_t size() const noexcept { return tags_->size(); }
    bool empty() const noexcept { return tags_->empty(); }
    const Param_Tag& operator[](std::size_t i) const noexcept { return (*tags_)[i]; }
    const Param_Tag& front() const noexcept { return tags_->front(); }
    const Param_Tag& back() const noexcept { return tags_->back(); }
    std::vector<Param_Tag>::const_iterator begin() const noexcept { return tags_->begin(); }
    std::vector<Param_Tag>::const_iterator end() const noexcept { return tags_->end(); }
    /// These tags and one more.
    Tag_List with(std::string_view scope, std::string_view category, std::string_view group_text) const;

private:
    explicit Tag_List(const std::vector<Param_Tag>* tags) noexcept : tags_(tags) {}
    const std::vector<Param_Tag>* tags_;
};

/// A parameter's display rules (`Format_Rule_List`), shared read-only with
/// every parameter whose rules read the same text.
class Param_Rules {
public:
    bool empty() const noexcept { return !entry_ || entry_->list.empty(); }
    /// The text of x by the first matching rule; "err" when none matches.
    /// [any-thread]
    sz::string format(float x) const;
    void format_to(sz::string& out, float x) const;
    /// Appends the rules of `text` (as `Format_Rule_List::parse`); true when
    /// every item of the rules' whole text gave a rule. [main-thread]
    bool parse(std::string_view text);
    /// The rules; an empty list before the first `parse`.
    const Format_Rule_List& list() const noexcept;

private:
    struct Entry {
        sz::string text;
        Format_Rule_List list;
        bool whole = true;
    };
    std::shared_ptr<const Entry> entry_;
};

} // namespace QEV::PRM

inline std::string_view as_view(const QEV::PRM::Shared_Text& t) noexcept { return t.view(); }
