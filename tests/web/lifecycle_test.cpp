// A session's life: every way it can end, in every phase, reaches Gone
// exactly once, and only when nothing of it is left.
#include "lifecycle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qzvweb {
namespace {

// A session brought to `phase` with `pending` outstanding.
Lifecycle broughtTo(Phase phase, const std::vector<Pending>& pending) {
    Lifecycle life;
    for (Pending p : pending) life.wait(p);
    if (phase != Phase::Preparing) life.running();
    return life;
}

struct Case {
    const char* name;
    Phase phase;
    std::vector<Pending> pending;
};

const Case kCases[] = {
    {"PreparingHandshake", Phase::Preparing, {Pending::Socket}},
    {"PreparingFolder", Phase::Preparing, {Pending::Socket, Pending::Folder}},
    {"PreparingFolderAfterTheSocketClosed", Phase::Preparing, {Pending::Folder}},
    {"Running", Phase::Running, {Pending::Socket, Pending::Program}},
    {"RunningWithItsQueue", Phase::Running, {Pending::Socket, Pending::Program, Pending::Helper}},
    {"RunningTheSocketGone", Phase::Running, {Pending::Program}},
    {"RunningTheProgramGone", Phase::Running, {Pending::Socket}},
};

class Ends : public testing::TestWithParam<Case> {};

// The end decided first, then everything over, in every order.
TEST_P(Ends, DecidedFirstThenGoneAfterTheLastInAnyOrder) {
    std::vector<Pending> order = GetParam().pending;
    std::sort(order.begin(), order.end());
    do {
        Lifecycle life = broughtTo(GetParam().phase, GetParam().pending);
        EXPECT_EQ(life.phase(), GetParam().phase);
        EXPECT_TRUE(life.end());
        EXPECT_FALSE(life.end()) << "the end's work is done once";
        EXPECT_FALSE(life.settle());
        int gone = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(life.phase(), Phase::Ending);
            gone += life.over(order[i]);
        }
        EXPECT_EQ(gone, 1);
        EXPECT_EQ(life.phase(), Phase::Gone);
        // Late reports change nothing.
        for (Pending p : order) EXPECT_FALSE(life.over(p));
        EXPECT_FALSE(life.settle());
        EXPECT_FALSE(life.end());
    } while (std::next_permutation(order.begin(), order.end()));
}

// Something ends by itself first (the program, the socket), then the end
// is decided: Gone only once all is over.
TEST_P(Ends, ByItselfFirstThenDecided) {
    for (Pending first : GetParam().pending) {
        Lifecycle life = broughtTo(GetParam().phase, GetParam().pending);
        EXPECT_FALSE(life.over(first));
        EXPECT_EQ(life.phase(), GetParam().phase) << "an end of one part is not the session's";
        EXPECT_TRUE(life.end());
        int gone = life.settle();
        for (Pending p : GetParam().pending)
            if (p != first) gone += life.over(p);
        EXPECT_EQ(gone, 1);
        EXPECT_EQ(life.phase(), Phase::Gone);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, Ends, testing::ValuesIn(kCases), [](const auto& param) { return std::string(param.param.name); });

TEST(Lifecycle, AnEndWithNothingPendingIsGoneAtOnce) {
    Lifecycle life;
    EXPECT_TRUE(life.end());
    EXPECT_TRUE(life.settle());
    EXPECT_EQ(life.phase(), Phase::Gone);
    EXPECT_FALSE(life.settle());
}

TEST(Lifecycle, HelpersAreCountedAndTheEndDoesNotRunAgain) {
    Lifecycle life = broughtTo(Phase::Running, {Pending::Helper, Pending::Helper});
    life.running();
    EXPECT_EQ(life.phase(), Phase::Running);
    EXPECT_TRUE(life.end());
    life.running();
    EXPECT_EQ(life.phase(), Phase::Ending) << "an ending session never runs again";
    EXPECT_FALSE(life.over(Pending::Helper));
    EXPECT_TRUE(life.waiting(Pending::Helper));
    EXPECT_TRUE(life.over(Pending::Helper));
}

}  // namespace
}  // namespace qzvweb
