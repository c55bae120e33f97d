#pragma once
// A map that keeps its keys in the order they were first put, as the progress record writes its
// maps; entries can be replaced in place and removed. Lookups walk the entries (maps of lessons
// and steps are small).
#include <algorithm>
#include <utility>
#include <vector>

namespace ondrel::app {

template <class K, class V>
class InsertionMap {
public:
    using Entry = std::pair<K, V>;

    InsertionMap() = default;
    InsertionMap(std::initializer_list<Entry> entries) {
        for (const Entry& entry : entries) put(entry.first, entry.second);
    }

    // Replaces the value of a key in its place, or adds the key at the end.
    void put(const K& key, V value) {
        if (V* held = find(key)) {
            *held = std::move(value);
            return;
        }
        entries_.emplace_back(key, std::move(value));
    }
    // True when the key was there.
    bool remove(const K& key) {
        auto at = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
        if (at == entries_.end()) return false;
        entries_.erase(at);
        return true;
    }
    template <class Key>
    const V* find(const Key& key) const {
        for (const Entry& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    template <class Key>
    V* find(const Key& key) {
        for (Entry& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    template <class Key>
    bool contains(const Key& key) const { return find(key) != nullptr; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    // Values may be changed in place; keys must not be.
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

    friend bool operator==(const InsertionMap&, const InsertionMap&) = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace ondrel::app
