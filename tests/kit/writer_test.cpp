// The kit writer's conversion of UTF-8 sources to code page 437 documents.
#include <gtest/gtest.h>

#include <string>

#include "kitwriter.hpp"
#include "vocabulary/cp437.hpp"

namespace {

using qzv::kit::encodeDocument;
using qzv::kit::SourceError;

// Feeds literal texts through encodeDocument and compares whole outputs, or catches the
// SourceError of a refused text and looks at its line and wording. A further test holds
// fromUnicode against toUnicode, code by code, so the two directions of the conversion cannot
// drift apart. The Release tests build catalogue items by hand and follow them through headline
// and releaseDocument, which sets the headline as the first line above the encoded source. No
// state is shared, so the tests can run in any order.
TEST(Encode, ConvertsLineEndsAndCharacters) {
    struct Case {
        const char* name;
        std::string source;
        std::string expected;
    };
    // A hex escape takes in every hex digit that follows, so "\xF8" "F" and "\x82" "e" are split
    // literals; joined, each would be one escape too large for a char.
    const Case cases[] = {
        {"plain lines", "a\nb\n", "a\r\nb\r\n"},
        {"empty lines kept", "a\n\n\nb\n", "a\r\n\r\n\r\nb\r\n"},
        {"last line without LF", "a\nb", "a\r\nb\r\n"},
        {"half, degree, e acute", "4\u00BD ft, 50\u00B0F, Ren\u00E9e\n", "4\xAB ft, 50\xF8" "F, Ren\x82" "e\r\n"},
        {"pound, plus-minus, n tilde", "\u00A3\u00B1\u00F1\n", "\x9C\xF1\xA4\r\n"},
        {"box drawing", "\u2500\u2554\n", "\xC4\xC9\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeDocument(c.source), c.expected) << c.name;
    }
}

TEST(Encode, RefusesFaultsNamingTheLine) {
    struct Case {
        const char* name;
        std::string source;
        // Counted from 1; 0 stands for a fault of the text as a whole.
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"empty text", "", 0, "empty"},
        {"CR LF source", "ok\r\n", 1, "CR"},
        {"tab", "ok\n\tindented\n", 2, "tab"},
        {"form feed", "a\nb\n\f\n", 3, "control"},
        {"euro sign", "ok\nok\nok\n10 \u20AC\n", 4, "U+20AC"},
        {"em dash", "a \u2014 b\n", 1, "U+2014"},
        {"curly quote", "\u201Cquoted\u201D\n", 1, "U+201C"},
        {"control glyph", "\u263A\n", 1, "U+263A"},
        {"stray byte", "ok\n\xFF\n", 2, "UTF-8"},
        {"cut short", "ok\n\xC3", 2, "UTF-8"},
        {"overlong slash", "\xC0\xAF\n", 1, "UTF-8"},
        {"surrogate", "\xED\xA0\x80\n", 1, "UTF-8"},
        {"80 columns", std::string(80, 'x') + "\n", 1, "79"},
        {"80 columns with an accent", std::string(79, 'x') + "\u00E9\n", 1, "79"},
    };
    for (const auto& c : cases) {
        try {
            encodeDocument(c.source);
            // Without this a source that is wrongly accepted would throw nothing and pass
            // unnoticed.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const SourceError& e) {
            EXPECT_EQ(e.line(), c.line) << c.name;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(Encode, SeventyNineColumnsFit) {
    // 78 letters and one half sign make 79 columns but 80 bytes of UTF-8, so the limit has to
    // count characters, not source bytes.
    const std::string line = std::string(78, 'x') + "\u00BD";
    EXPECT_EQ(encodeDocument(line + "\n"), std::string(78, 'x') + "\xAB\r\n");
}

// Every code 128 to 255 comes back from its glyph: the inverse is whole and
// no two codes share a glyph. Control glyphs and U+2302 (code 127) have none.
TEST(Encode, InverseOfTheGlyphTable) {
    // The counter is an int because a std::uint8_t would wrap to 0 after 255 and never end the
    // loop.
    for (int c = 128; c < 256; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        EXPECT_EQ(qzv::kit::fromUnicode(qzv::cp437::toUnicode(code)), code) << c;
    }
    for (int c = 1; c < 32; ++c) {
        EXPECT_FALSE(qzv::kit::fromUnicode(qzv::cp437::toUnicode(static_cast<std::uint8_t>(c)))) << c;
    }
    EXPECT_FALSE(qzv::kit::fromUnicode(U'\u2302'));
}

TEST(Release, HeadlineCarriesTheQuotationMarks) {
    // The pair {9, 15} gives columns counted from 1: the blanks there, just before and just after
    // Flick, turn into quotation marks, and the length stays the same. {0, 0} below means no
    // marks.
    const qzv::CatalogueItem quoted{1, 19, 'W', "spring6", qzv::Category::Spring, "Use The  Flick  Jig", {9, 15}};
    EXPECT_EQ(qzv::kit::headline(quoted), "Use The \"Flick\" Jig");
    const qzv::CatalogueItem plain{1, 16, 'S', "spring3", qzv::Category::Spring, "Crappie Run", {0, 0}};
    EXPECT_EQ(qzv::kit::headline(plain), "Crappie Run");
    EXPECT_EQ(qzv::kit::releaseDocument(plain, "FOR IMMEDIATE RELEASE\n"), "Crappie Run\r\nFOR IMMEDIATE RELEASE\r\n");
}

TEST(Release, RefusesASourceThatRepeatsTheHeadline) {
    const qzv::CatalogueItem plain{1, 16, 'S', "spring3", qzv::Category::Spring, "Crappie Run", {0, 0}};
    EXPECT_THROW(qzv::kit::releaseDocument(plain, "Crappie Run\nFOR IMMEDIATE RELEASE\n"), SourceError);
}

}  // namespace
