// Keys and the pure key decoder: terminal bytes in, keys out, the clock given.
#pragma once

#include <cstdint>
#include <vector>

namespace qzv {

// One key from the keyboard. A key either produces a character (a byte of
// code page 437: letters, digits, Enter, Esc, Ctrl-letters, ...) or produces
// none (arrows, function keys, Home, Alt with a letter, any escape sequence).
struct Key {
    bool hasChar = false;
    std::uint8_t ch = 0;

    static constexpr Key character(std::uint8_t c) { return Key{true, c}; }
    static constexpr Key noCharacter() { return Key{false, 0}; }
    friend constexpr bool operator==(const Key&, const Key&) = default;
};

inline constexpr std::uint8_t kEsc = 0x1B;

// How long a lone Esc waits for the rest of an escape sequence, terminal only.
inline constexpr int kEscapeTimeMs = 50;

// Turns the bytes a terminal sends into keys. Pure: it owns no descriptor and
// no clock; the terminal port feeds it bytes and tells it when the escape time
// has passed with no further byte.
//
// Rules: a byte outside an escape sequence is a character key. Esc starts a
// sequence; what follows within the escape time decides:
//   Esc alone (time passes)          -> the Esc key, character 27
//   Esc Esc                          -> an Esc key; the second Esc starts afresh
//   Esc [ params intermediates final -> one key without a character (CSI)
//   Esc [ [ X                        -> one key without a character (Linux F1-F5)
//   Esc [ digits $ / ^ / @           -> one key without a character (rxvt)
//   Esc O params X                   -> one key without a character (SS3;
//                                       konsole and older VTE send parameters,
//                                       Shift-F1 as Esc O 2 P or Esc O 1 ; 2 P)
//   Esc any other byte               -> one key without a character (Alt-x, Esc Tab)
// A sequence cut short by the escape time, or by a byte that cannot continue
// it, is one key without a character; such a byte is then decoded afresh.
class KeyDecoder {
public:
    // Feeds one byte; appends the keys it completes to `out`.
    void feed(std::uint8_t byte, std::vector<Key>& out);

    // The escape time has passed with no byte: completes a pending sequence.
    void timeout(std::vector<Key>& out);

    // True while bytes of an escape sequence are pending, so the caller should
    // wait at most the escape time for the next byte before calling timeout().
    bool pending() const { return state_ != State::Ground; }

private:
    // Ground: no sequence. Escape: after Esc. CsiEntry: after Esc [ (a second
    // [ here is the Linux console's Esc [ [). Csi: inside the parameters and
    // intermediates of Esc [. CsiBracket: after Esc [ [. Ss3: after Esc O.
    enum class State : std::uint8_t { Ground, Escape, CsiEntry, Csi, CsiBracket, Ss3 };
    State state_ = State::Ground;

    // Decodes one byte outside any sequence.
    void ground(std::uint8_t byte, std::vector<Key>& out);
};

}  // namespace qzv
