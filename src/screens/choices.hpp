// A screen's keys: its choice string, the one place they are named, and what
// the key at each position of it does.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace qzv {

template <typename Outcome, std::size_t N>
struct ChoiceTable {
    std::string_view keys;            // the choice string readChoice is given
    std::array<Outcome, N> outcomes;  // what the key at each position does
    // What the key at 1-based `position` of the choice string does.
    constexpr Outcome at(int position) const { return outcomes[static_cast<std::size_t>(position - 1)]; }
};

// The table of the choice string `keys` with its outcomes in the same order,
// one per character: a missing or surplus outcome is a compile-time error.
template <typename Outcome, std::size_t N, typename... Outcomes>
consteval ChoiceTable<Outcome, N - 1> choiceTable(const char (&keys)[N], Outcomes... outcomes) {
    static_assert((std::is_same_v<Outcomes, Outcome> && ...), "an outcome of another kind");
    static_assert(sizeof...(Outcomes) == N - 1, "every position of the choice string needs one outcome");
    return {std::string_view(keys, N - 1), {outcomes...}};
}

}  // namespace qzv
