// A session's life as a value.
#include "lifecycle.hpp"

namespace qzvweb {

namespace {
// Each Pending value is a power of two, so one byte holds any mix of them: Socket and Helper
// together are 9.
constexpr std::uint8_t bit(Pending p) { return static_cast<std::uint8_t>(p); }
}  // namespace

void Lifecycle::running() {
    if (phase_ == Phase::Preparing) phase_ = Phase::Running;
}

bool Lifecycle::end() {
    if (phase_ == Phase::Ending || phase_ == Phase::Gone) return false;
    phase_ = Phase::Ending;
    return true;
}

void Lifecycle::wait(Pending what) {
    // Gone is final, so a late call must not set a bit again.
    if (phase_ == Phase::Gone) return;
    if (what == Pending::Helper) ++helpers_;
    pending_ |= bit(what);
}

bool Lifecycle::over(Pending what) {
    if (what == Pending::Helper) {
        // Helpers share one bit but are counted, so with two running the first over() leaves the
        // bit set and the second clears it.
        if (helpers_ > 0 && --helpers_ == 0) pending_ &= static_cast<std::uint8_t>(~bit(what));
    } else {
        pending_ &= static_cast<std::uint8_t>(~bit(what));
    }
    return settle();
}

bool Lifecycle::waiting(Pending what) const { return (pending_ & bit(what)) != 0; }

// Ending with nothing left to wait for is Gone.
bool Lifecycle::settle() {
    // The change to Gone makes this test fail on later calls, which is what makes true come once.
    if (phase_ != Phase::Ending || pending_ != 0) return false;
    phase_ = Phase::Gone;
    return true;
}

}  // namespace qzvweb
