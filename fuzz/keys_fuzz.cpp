// Fuzzes the key decoder: any bytes, cut into reads at any point, with the
// escape time passing after any read. The keys must be those of a small,
// slow reference decoder written here from the decoder's rules, key for key
// and at every byte: nothing held back, nothing given early.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "vocabulary/keys.hpp"

namespace {

using qzv::Key;
using qzv::kEsc;

// One event at the keyboard: a byte, or the escape time passing.
constexpr int kTime = -1;

// A key and the index of the event that completed it.
struct RefKey {
    Key key;
    std::size_t at;
};

// What the reference finds: the keys, and for every boundary between events
// (0 .. n) whether a sequence is open there.
struct Reference {
    std::vector<RefKey> keys;
    std::vector<bool> open;
};

bool printable(int b) { return b >= 0x20 && b <= 0x7E; }
// Parameter and intermediate bytes carry a CSI or SS3 sequence on; '$' ends
// it (rxvt's Shift ending), as does a final byte '@' to '~'.
bool carriesOn(int b) { return b >= 0x20 && b <= 0x3F && b != '$'; }
bool finalByte(int b) { return (b >= 0x40 && b <= 0x7E) || b == '$'; }

// Decodes the events, the last of which must be kTime (the input's end
// counts as the time passing). Reads each sequence from its Esc onwards as
// the rules are written, rather than as a state machine.
Reference reference(const std::vector<int>& ev) {
    Reference ref;
    ref.open.assign(ev.size() + 1, false);
    const Key none = Key::noCharacter();
    const Key escKey = Key::character(kEsc);
    std::size_t i = 0;
    // A sequence that began at event `start` completed at event `end`;
    // `next` is where decoding goes on (end itself when that byte is afresh).
    auto done = [&](Key key, std::size_t start, std::size_t end, std::size_t next) {
        ref.keys.push_back({key, end});
        for (std::size_t b = start + 1; b <= end; ++b) ref.open[b] = true;
        i = next;
    };
    while (i < ev.size()) {
        const int b = ev[i];
        if (b == kTime) {  // nothing pending: time passing does nothing
            ++i;
            continue;
        }
        if (b != kEsc) {
            ref.keys.push_back({Key::character(static_cast<std::uint8_t>(b)), i});
            ++i;
            continue;
        }
        const std::size_t s = i;
        const int x = ev[s + 1];  // always there: the events end with kTime
        if (x == kTime) { done(escKey, s, s + 1, s + 2); continue; }            // lone Esc
        if (x == kEsc) { done(escKey, s, s + 1, s + 1); continue; }             // Esc Esc
        std::size_t k;
        if (x == '[') {
            const int y = ev[s + 2];
            if (y == kTime) { done(none, s, s + 2, s + 3); continue; }
            if (y == '[') {                                                    // Linux console
                const int z = ev[s + 3];
                if (z == kTime || printable(z)) done(none, s, s + 3, s + 4);
                else done(none, s, s + 3, s + 3);
                continue;
            }
            k = s + 2;
        } else if (x == 'O') {
            k = s + 2;
        } else {
            done(none, s, s + 1, s + 2);  // Alt with a key, Esc Tab, Esc and any byte
            continue;
        }
        // The body of Esc [ or Esc O: parameters and intermediates, then an end.
        while (ev[k] != kTime && carriesOn(ev[k])) ++k;
        if (ev[k] == kTime || finalByte(ev[k])) done(none, s, k, k + 1);
        else done(none, s, k, k);  // a byte that cannot continue it is a key afresh
    }
    return ref;
}

[[noreturn]] void fault(const char* what, std::size_t at) {
    std::fprintf(stderr, "key decoder: %s at event %zu\n", what, at);
    std::abort();
}

}  // namespace

// Input: reads of 1 to 16 bytes, each followed or not by the escape time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<int> events;
    while (in.remaining_bytes() > 0) {
        const auto length = in.ConsumeIntegralInRange<std::size_t>(1, 16);
        const bool timePasses = in.ConsumeBool();
        for (std::uint8_t b : in.ConsumeBytes<std::uint8_t>(length)) events.push_back(b);
        if (timePasses) events.push_back(kTime);
    }
    // The end of the input: whatever is pending is completed.
    events.push_back(kTime);
    const Reference ref = reference(events);

    qzv::KeyDecoder decoder;
    std::vector<Key> keys;
    std::size_t expected = 0;  // reference keys completed so far
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i] == kTime) decoder.timeout(keys);
        else decoder.feed(static_cast<std::uint8_t>(events[i]), keys);
        while (expected < ref.keys.size() && ref.keys[expected].at <= i) ++expected;
        if (keys.size() != expected) fault("wrong number of keys", i);
        if (decoder.pending() != ref.open[i + 1]) fault("pending() disagrees", i);
    }
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (!(keys[k] == ref.keys[k].key)) fault("wrong key", ref.keys[k].at);
    if (decoder.pending()) fault("still pending at the end", events.size());
    return 0;
}
