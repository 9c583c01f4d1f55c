// Every key sequence that the terminfo entries of common terminals list
// decodes to exactly one key without a character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminfo.hpp"
#include "vocabulary/keys.hpp"

namespace qzv {
namespace {

using terminfo::Capability;
using terminfo::decodeTerminfo;

// These cases pin down the escape rules that the table test below relies on. An octal escape takes
// at most three digits, so \1011 is byte 0x41 ('A') and then a literal '1'. \0 gives 0x80, because
// a terminfo string cannot carry a NUL.
TEST(KeysTerminfoEscapes, Decoded) {
    const std::pair<const char*, std::string> cases[] = {
        {"\\E[A", "\x1b[A"},     {"\\eOP", "\x1bOP"},   {"\\E^I", "\x1b\t"},
        {"^?", "\x7f"},          {"\\E[8\\^", "\x1b[8^"}, {"a\\,b\\:c\\\\", "a,b:c\\"},
        {"\\s\\n\\r\\t\\b", " \n\r\t\b"}, {"\\033[\\1011", "\x1b[A1"}, {"\\0", "\x80"},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(decodeTerminfo(text), bytes) << text;
}

class KeysTerminfo : public testing::TestWithParam<const char*> {};

TEST_P(KeysTerminfo, EveryKeySequenceIsOneKeyWithoutCharacter) {
    std::string error;
    const std::string listing = terminfo::runInfocmp(GetParam(), error);
    ASSERT_TRUE(error.empty()) << error;
    const std::vector<Capability> caps = terminfo::escapeKeys(listing);
    // Without this check an empty list would skip the loop and the test would pass having decoded
    // nothing.
    ASSERT_FALSE(caps.empty()) << "no escape key sequences parsed for " << GetParam();
    for (const Capability& cap : caps) {
        // A fresh decoder for each capability keeps a sequence left pending from swallowing the
        // start of the next one and blaming the wrong name.
        KeyDecoder decoder;
        std::vector<Key> keys;
        for (char c : cap.value) decoder.feed(static_cast<std::uint8_t>(c), keys);
        EXPECT_EQ(keys, std::vector<Key>{Key::noCharacter()}) << GetParam() << " " << cap.name;
        EXPECT_FALSE(decoder.pending()) << GetParam() << " " << cap.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysTerminfo, testing::ValuesIn(terminfo::kTerminals),
                         [](const testing::TestParamInfo<const char*>& param) { return terminfo::testName(param.param); });

}  // namespace
}  // namespace qzv
