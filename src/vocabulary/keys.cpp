// The key decoder: terminal bytes to keys, one byte at a time, constant state.
#include "vocabulary/keys.hpp"

namespace qzv {
namespace {

// Parameter bytes (digits, ';', '<'..'?') and intermediate bytes (space..'/')
// continue a CSI or SS3 sequence; '$' is excepted, being rxvt's ending.
constexpr bool continuesSequence(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x3F && byte != '$';
}

// A final byte ends the sequence; '$' too (rxvt: Esc [ 2 3 $ is Shift-F11).
constexpr bool endsSequence(std::uint8_t byte) {
    return (byte >= 0x40 && byte <= 0x7E) || byte == '$';
}

}  // namespace

void KeyDecoder::ground(std::uint8_t byte, std::vector<Key>& out) {
    if (byte == kEsc) {
        state_ = State::Escape;
    } else {
        out.push_back(Key::character(byte));
    }
}

void KeyDecoder::feed(std::uint8_t byte, std::vector<Key>& out) {
    switch (state_) {
    case State::Ground:
        ground(byte, out);
        return;
    case State::Escape:
        if (byte == kEsc) {
            // Esc Esc: the first is the Esc key, the second may start a sequence.
            out.push_back(Key::character(kEsc));
        } else if (byte == '[') {
            state_ = State::CsiEntry;
        } else if (byte == 'O') {
            state_ = State::Ss3;
        } else {
            // Alt with a key, or the Linux console's back-tab Esc Tab.
            out.push_back(Key::noCharacter());
            state_ = State::Ground;
        }
        return;
    case State::CsiEntry:
        if (byte == '[') {
            state_ = State::CsiBracket;
            return;
        }
        state_ = State::Csi;
        break;
    case State::Csi:
    case State::Ss3:
        break;
    case State::CsiBracket:
        // Linux console F1 to F5: Esc [ [ A to Esc [ [ E; any printable byte
        // ends it, a control byte or a byte >= 0x7F is a key of its own.
        out.push_back(Key::noCharacter());
        state_ = State::Ground;
        if (byte < 0x20 || byte > 0x7E) ground(byte, out);
        return;
    }

    // Inside Esc [ ... or Esc O ...
    if (continuesSequence(byte)) return;
    out.push_back(Key::noCharacter());
    state_ = State::Ground;
    // A control byte (Esc included) or a byte >= 0x7F cannot belong to the
    // sequence: it ended it, and is a key of its own.
    if (!endsSequence(byte)) ground(byte, out);
}

void KeyDecoder::timeout(std::vector<Key>& out) {
    switch (state_) {
    case State::Ground:
        return;
    case State::Escape:
        out.push_back(Key::character(kEsc));
        break;
    case State::CsiEntry:
    case State::Csi:
    case State::CsiBracket:
    case State::Ss3:
        out.push_back(Key::noCharacter());
        break;
    }
    state_ = State::Ground;
}

}  // namespace qzv
