// The key decoder against a table of sequences from every terminal family.
#include "vocabulary/keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qzv {
namespace {

constexpr Key kNone = Key::noCharacter();
constexpr Key ch(char c) { return Key::character(static_cast<std::uint8_t>(c)); }
const Key kEscKey = Key::character(kEsc);

// Esc followed by `rest`: keeps control bytes out of the table's text.
std::string esc(const std::string& rest) { return std::string(1, static_cast<char>(kEsc)) + rest; }

std::vector<Key> decode(const std::string& bytes, KeyDecoder& decoder) {
    std::vector<Key> keys;
    for (char c : bytes) decoder.feed(static_cast<std::uint8_t>(c), keys);
    return keys;
}

std::string show(const std::vector<Key>& keys) {
    std::string s;
    for (const Key& k : keys) s += k.hasChar ? "char " + std::to_string(k.ch) + "; " : "none; ";
    return s;
}

struct Row {
    const char* what;
    std::string bytes;
    std::vector<Key> keys;
};

// Every row is complete: the decoder holds nothing after its last byte.
const std::vector<Row> kRows = {
    // xterm CSI, with parameters and modifiers
    {"xterm Up", esc("[A"), {kNone}},
    {"xterm Ctrl-Up", esc("[1;5A"), {kNone}},
    {"xterm F5", esc("[15~"), {kNone}},
    {"xterm Shift-Delete", esc("[3;2~"), {kNone}},
    {"back-tab", esc("[Z"), {kNone}},
    {"SGR mouse report", esc("[<0;12;5M"), {kNone}},
    {"cursor report typed", esc("[2;5R"), {kNone}},
    // SS3: xterm's F1-F4 and application cursor and keypad keys
    {"SS3 F1", esc("OP"), {kNone}},
    {"SS3 Up", esc("OA"), {kNone}},
    {"SS3 keypad Enter", esc("OM"), {kNone}},
    // konsole and older VTE put modifiers into SS3 (Shift-F1)
    {"konsole Shift-F1", esc("O2P"), {kNone}},
    {"VTE Shift-F1", esc("O1;2P"), {kNone}},
    // Linux console F1-F5
    {"linux F1", esc("[[A"), {kNone}},
    {"linux F2", esc("[[B"), {kNone}},
    {"linux F3", esc("[[C"), {kNone}},
    {"linux F4", esc("[[D"), {kNone}},
    {"linux F5", esc("[[E"), {kNone}},
    // rxvt: '$' Shift, '^' Ctrl, '@' Ctrl-Shift endings; lower-case arrows
    {"rxvt Shift-F11", esc("[23$"), {kNone}},
    {"rxvt Shift-Insert", esc("[2$"), {kNone}},
    {"rxvt Ctrl-End", esc("[8^"), {kNone}},
    {"rxvt Ctrl-Shift-End", esc("[8@"), {kNone}},
    {"rxvt Shift-Up", esc("[a"), {kNone}},
    {"rxvt Ctrl-Up", esc("Oa"), {kNone}},
    // Home and End in their four spellings
    {"Home CSI H", esc("[H"), {kNone}},
    {"Home CSI 1 ~", esc("[1~"), {kNone}},
    {"Home SS3 H", esc("OH"), {kNone}},
    {"Home rxvt 7 ~", esc("[7~"), {kNone}},
    {"End CSI F", esc("[F"), {kNone}},
    {"End CSI 4 ~", esc("[4~"), {kNone}},
    {"End SS3 F", esc("OF"), {kNone}},
    {"End rxvt 8 ~", esc("[8~"), {kNone}},
    // Esc with any other byte
    {"Alt-x", esc("x"), {kNone}},
    {"Alt-Q", esc("Q"), {kNone}},
    {"linux back-tab Esc Tab", esc("\t"), {kNone}},
    {"Alt-Backspace", esc("\x7f"), {kNone}},
    // Esc Esc: an Esc key, then a fresh start
    {"Esc Esc Up", esc(esc("[A")), {kEscKey, kNone}},
    {"Esc Esc Alt-q", esc(esc("q")), {kEscKey, kNone}},
    // a byte that cannot continue a sequence ends it and is a key itself
    {"CSI cut by Esc", esc("[1;5") + esc("[B"), {kNone, kNone}},
    {"CSI cut by Enter", esc("[1;5\r"), {kNone, ch('\r')}},
    {"CSI cut by DEL", esc("[2\x7f"), {kNone, Key::character(0x7F)}},
    {"CSI cut by byte 200", esc("[") + "\xc8", {kNone, Key::character(200)}},
    {"SS3 cut by Esc", esc("O") + esc("P"), {kNone, kNone}},
    {"SS3 cut by Tab", esc("O\t"), {kNone, ch('\t')}},
    {"linux F-key cut by Esc", esc("[[") + esc("x"), {kNone, kNone}},
    {"linux F-key cut by Enter", esc("[[\r"), {kNone, ch('\r')}},
    // plain characters
    {"letters", "qQ", {ch('q'), ch('Q')}},
    {"digits and controls", "1\r\t\x7f", {ch('1'), ch('\r'), ch('\t'), Key::character(0x7F)}},
};

class KeysTable : public testing::TestWithParam<Row> {};

TEST_P(KeysTable, FedWhole) {
    KeyDecoder decoder;
    EXPECT_EQ(show(decode(GetParam().bytes, decoder)), show(GetParam().keys));
    EXPECT_FALSE(decoder.pending());
}

// Split across reads: the decoder waits (pending) until the last byte.
TEST_P(KeysTable, FedOneByteAtATime) {
    const Row& row = GetParam();
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (std::size_t i = 0; i < row.bytes.size(); ++i) {
        decoder.feed(static_cast<std::uint8_t>(row.bytes[i]), keys);
        if (i + 1 < row.bytes.size() && row.bytes[0] == static_cast<char>(kEsc)) {
            EXPECT_TRUE(decoder.pending()) << "after byte " << i;
        }
    }
    EXPECT_EQ(show(keys), show(row.keys));
    EXPECT_FALSE(decoder.pending());
}

// A choice letter right behind the sequence is a key of its own, never eaten.
TEST_P(KeysTable, FollowedByALetter) {
    KeyDecoder decoder;
    std::vector<Key> expected = GetParam().keys;
    expected.push_back(ch('q'));
    EXPECT_EQ(show(decode(GetParam().bytes + "q", decoder)), show(expected));
    EXPECT_FALSE(decoder.pending());
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeysTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& param) {
                             std::string name;
                             for (const char* p = param.param.what; *p; ++p) {
                                 const char c = *p;
                                 const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                                   (c >= '0' && c <= '9');
                                 name += word ? c : '_';
                             }
                             return name;
                         });

TEST(KeysBytes, EveryByteButEscIsItsCharacter) {
    for (int b = 0; b < 256; ++b) {
        if (b == kEsc) continue;
        KeyDecoder decoder;
        std::vector<Key> keys;
        decoder.feed(static_cast<std::uint8_t>(b), keys);
        ASSERT_EQ(keys, std::vector<Key>{Key::character(static_cast<std::uint8_t>(b))}) << "byte " << b;
        EXPECT_FALSE(decoder.pending());
    }
}

TEST(KeysEscapeTime, NamedFiftyMilliseconds) { EXPECT_EQ(kEscapeTimeMs, 50); }

TEST(KeysEscapeTime, LoneEscIsTheEscKey) {
    KeyDecoder decoder;
    EXPECT_TRUE(decode(esc(""), decoder).empty());
    EXPECT_TRUE(decoder.pending());
    std::vector<Key> keys;
    decoder.timeout(keys);
    EXPECT_EQ(keys, std::vector<Key>{kEscKey});
    EXPECT_FALSE(decoder.pending());
}

TEST(KeysEscapeTime, EscPauseLetterIsTwoKeys) {
    KeyDecoder decoder;
    std::vector<Key> keys = decode(esc(""), decoder);
    decoder.timeout(keys);
    decoder.feed('q', keys);
    EXPECT_EQ(show(keys), show({kEscKey, ch('q')}));
}

TEST(KeysEscapeTime, EscEscPauseIsTwoEscKeys) {
    KeyDecoder decoder;
    std::vector<Key> keys = decode(esc(esc("")), decoder);
    EXPECT_TRUE(decoder.pending());
    decoder.timeout(keys);
    EXPECT_EQ(show(keys), show({kEscKey, kEscKey}));
}

// A sequence cut short by the escape time is one key; what follows is fresh.
TEST(KeysEscapeTime, IncompleteSequenceIsOneKey) {
    for (const std::string rest : {"[", "[1;", "[2 ", "O", "O1;", "[["}) {
        KeyDecoder decoder;
        std::vector<Key> keys = decode(esc(rest), decoder);
        EXPECT_TRUE(keys.empty()) << rest;
        EXPECT_TRUE(decoder.pending()) << rest;
        decoder.timeout(keys);
        decoder.feed('A', keys);
        EXPECT_EQ(show(keys), show({kNone, ch('A')})) << rest;
    }
}

TEST(KeysEscapeTime, TimeoutWithNothingPendingDoesNothing) {
    KeyDecoder decoder;
    std::vector<Key> keys = decode("a", decoder);
    decoder.timeout(keys);
    EXPECT_EQ(keys, std::vector<Key>{ch('a')});
}

}  // namespace
}  // namespace qzv
