#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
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

template <typename State>
const char* fieldName(int index) {
    const char* name = "";
    forEachField<State>([&](int i, const auto& f) {
        if (i == index) name = f.name;
    });
    return name;
}

} // namespace sorvel::store
