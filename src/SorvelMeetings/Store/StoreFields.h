#pragma once

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sorvel::store {

// One observable field of a state: its name (for test reports and adaptors) and its member.
template <typename State, typename T>
struct Field {
    const char* name;
    T State::*member;
};

template <typename State, typename T>
constexpr Field<State, T> field(const char* name, T State::*member) {
    return {name, member};
}

// Calls visit(index, field) for each field of State::fields(), in order.
template <typename State, typename Visit>
void forEachField(Visit&& visit) {
    const auto fields = State::fields();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (visit(static_cast<int>(I), std::get<I>(fields)), ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(fields)>>{});
}

template <typename State>
constexpr int fieldCount() {
    return static_cast<int>(std::tuple_size_v<decltype(State::fields())>);
}

// The position of a member in State::fields(), or -1 when it is not listed.
template <typename State, typename T>
int fieldIndex(T State::*member) {
    int found = -1;
    forEachField<State>([&](int index, const auto& f) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f.member)>, T State::*>) {
            if (f.member == member) found = index;
        }
    });
    return found;
}

// The positions of the fields whose values differ between the two states.
template <typename State>
std::vector<int> changedFields(const State& before, const State& after) {
    std::vector<int> changed;
    forEachField<State>([&](int index, const auto& f) {
        if (!(before.*(f.member) == after.*(f.member))) changed.push_back(index);
    });
    return changed;
}

// Makes `seen` equal to `now`, copying only what differs; true when anything did. A store keeps
// such a copy of its state between steps, so a step costs a comparison and the copy of what it
// changed, never a copy of the whole state.
template <typename T>
bool catchUp(T& seen, const T& now) {
    if (seen == now) return false;
    seen = now;
    return true;
}

// The rows both lists share at their two ends stay; in between, rows are caught up one by one and
// the surplus is erased or inserted, so changing, adding or removing one row of a long list copies
// at most that row.
template <typename T, typename Allocator>
bool catchUp(std::vector<T, Allocator>& seen, const std::vector<T, Allocator>& now) {
    const std::size_t shorter = std::min(seen.size(), now.size());
    std::size_t front = 0;
    while (front < shorter && seen[front] == now[front]) ++front;
    if (front == seen.size() && front == now.size()) return false;
    std::size_t back = 0;
    while (back < shorter - front && seen[seen.size() - 1 - back] == now[now.size() - 1 - back]) ++back;
    const std::size_t seenMiddle = seen.size() - front - back;
    const std::size_t nowMiddle = now.size() - front - back;
    const std::size_t common = std::min(seenMiddle, nowMiddle);
    for (std::size_t i = front; i < front + common; ++i)
        if (!(seen[i] == now[i])) seen[i] = now[i];
    const auto at = seen.begin() + static_cast<std::ptrdiff_t>(front + common);
    if (seenMiddle > nowMiddle)
        seen.erase(at, at + static_cast<std::ptrdiff_t>(seenMiddle - nowMiddle));
    else
        seen.insert(at, now.begin() + static_cast<std::ptrdiff_t>(front + common),
                    now.begin() + static_cast<std::ptrdiff_t>(front + nowMiddle));
    return true;
}

// Two maps built by the same steps usually iterate alike, which settles equality without a look-up
// per key; otherwise each entry is looked up.
template <typename Key, typename T, typename Hash, typename Equal, typename Allocator>
bool catchUp(std::unordered_map<Key, T, Hash, Equal, Allocator>& seen,
             const std::unordered_map<Key, T, Hash, Equal, Allocator>& now) {
    if (std::equal(seen.begin(), seen.end(), now.begin(), now.end())) return false;
    bool changed = seen.size() != now.size();
    for (const auto& [key, value] : now) {
        const auto found = seen.find(key);
        if (found == seen.end()) {
            seen.emplace(key, value);
            changed = true;
        } else if (!(found->second == value)) {
            found->second = value;
            changed = true;
        }
    }
    if (seen.size() != now.size())
        std::erase_if(seen, [&now](const auto& entry) { return !now.contains(entry.first); });
    return changed;
}

// The positions of the fields that differ between `seen` and `now`, after making `seen` equal to
// `now` field by field.
template <typename State>
std::vector<int> catchUpFields(State& seen, const State& now) {
    std::vector<int> changed;
    forEachField<State>([&](int index, const auto& f) {
        if (catchUp(seen.*(f.member), now.*(f.member))) changed.push_back(index);
    });
    return changed;
}

template <typename State>
const char* fieldName(int index) {
    const char* name = "";
    forEachField<State>([&](int i, const auto& f) {
        if (i == index) name = f.name;
    });
    return name;
}

} // namespace sorvel::store
