// The process's shared copies of parameter texts, tag lists and display
// rules. Each kind is kept in one pool behind its own lock; a lookup that
// finds its text returns the pool's copy, so equal declarations share one.

#include "foundation/Param_Shared.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace QEV::PRM {
namespace {

/// Texts of parameters: never removed (a bounded vocabulary), so a pointer
/// into the pool stays valid for the process.
struct Text_Pool {
    std::mutex mutex;
    std::unordered_set<sz::string, Str_Hash, Str_Equal> texts;
};

Text_Pool& text_pool() {
    static Text_Pool pool;
    return pool;
}

const sz::string& empty_text() noexcept {
    static const sz::string empty;
    return empty;
}

/// Tag lists by their texts (scope, category and groups of each tag).
struct Tag_Pool {
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<const std::vector<Param_Tag>>> lists;
};

Tag_Pool& tag_pool() {
    static Tag_Pool pool;
    return pool;
}

const std::vector<Param_Tag>& no_tags() noexcept {
    static const std::vector<Param_Tag> none;
    return none;
}

/// Rule lists by their text, alive while a parameter refers to them.
template <class Entry> struct Rule_Pool {
    std::mutex mutex;
    std::unordered_map<std::string, std::weak_ptr<const Entry>> lists;
};

} // namespace

// ---- Shared_Text ----------------------------------------------------------------

Shared_Text::Shared_Text() noexcept : text_(&empty_text()) {}

Shared_Text::Shared_Text(std::string_view text) : text_(&empty_text()) {
    if (text.empty()) return;
    Text_Pool& pool = text_pool();
    std::lock_guard lock(pool.mutex);
    auto it = pool.texts.find(text);
    if (it == pool.texts.end()) it = pool.texts.emplace(sz::string(text)).first;
    text_ = &*it;
}

// ---- Tag_List -------------------------------------------------------------------------

Param_Tag::Param_Tag(std::string_view s, std::string_view c, std::string_view group_text) : scope(s), category(c) {
    split_trim(groups, group_text, cs_comma, cs_whitespace);
}

Tag_List::Tag_List() noexcept : tags_(&no_tags()) {}

Tag_List Tag_List::with(std::string_view scope, std::string_view category, std::string_view group_text) const {
    // The list's key: every tag's texts, each ended by a separator no text holds.
    std::string key;
    for (const Param_Tag& t : *tags_) {
        key.append(as_view(t.scope)).push_back('\x1f');
        key.append(as_view(t.category)).push_back('\x1f');
        for (const sz::string& g : t.groups) key.append(as_view(g)).push_back(',');
        key.push_back('\x1e');
    }
    key.append(scope).push_back('\x1f');
    key.append(category).push_back('\x1f');
    Param_Tag added(scope, category, group_text);
    for (const sz::string& g : added.groups) key.append(as_view(g)).push_back(',');
    key.push_back('\x1e');

    Tag_Pool& pool = tag_pool();
    std::lock_guard lock(pool.mutex);
    auto it = pool.lists.find(key);
    if (it == pool.lists.end()) {
        auto list = std::make_unique<std::vector<Param_Tag>>(*tags_);
        list->push_back(std::move(added));
        it = pool.lists.emplace(std::move(key), std::move(list)).first;
    }
    return Tag_List(it->second.get());
}

// ---- Param_Rules ------------------------------------------------------------------------

sz::string Param_Rules::format(float x) const {
    sz::string out;
    format_to(out, x);
    return out;
}

void Param_Rules::format_to(sz::string& out, float x) const { list().format_to(out, x); }

const Format_Rule_List& Param_Rules::list() const noexcept {
    static const Format_Rule_List none;
    return entry_ ? entry_->list : none;
}

bool Param_Rules::parse(std::string_view text) {
    std::string whole;
    if (entry_ && !entry_->text.empty()) {
        whole.assign(as_view(entry_->text));
        if (whole.back() != ';') whole.push_back(';');
    }
    whole.append(text);
    static Rule_Pool<Entry> pool;
    std::lock_guard lock(pool.mutex);
    if (auto it = pool.lists.find(whole); it != pool.lists.end()) {
        if (std::shared_ptr<const Entry> alive = it->second.lock()) {
            entry_ = std::move(alive);
            return entry_->whole;
        }
    }
    auto made = std::make_shared<Entry>();
    made->text = sz::string(std::string_view(whole));
    made->whole = made->list.parse(whole);
    entry_ = made;
    pool.lists[std::move(whole)] = made;
    // Entries no parameter refers to any more go at the next new text.
    std::erase_if(pool.lists, [](const auto& e) { return e.second.expired(); });
    return made->whole;
}

} // namespace QEV::PRM
