// The protocol's values: tokens, pixel sizes from the query and from the
// page's messages (one range for both), and the server's messages as JSON.
#include "protocol.hpp"

#include <gtest/gtest.h>

namespace qzvweb::protocol {
namespace {

TEST(Protocol, PixelSizesHaveOneRangeInTheQueryAndInMessages) {
    // Wider than the 16 bits of a PixelSize, so that sizes which do not fit can be written: 65536
    // would wrap to 0 there, and 99999 to 34463.
    struct Case {
        unsigned w, h;
        bool taken;
    };
    const Case cases[] = {{1, 1, true},      {640, 400, true},   {kMaxPixels, kMaxPixels, true},
                          {0, 400, false},   {640, 0, false},    {kMaxPixels + 1, 400, false},
                          {640, 65536, false}, {99999, 1, false}};
    for (const auto& c : cases) {
        const std::string w = std::to_string(c.w), h = std::to_string(c.h);
        auto query = parseQueryPixels(w + "x" + h);
        auto message = parseVisitorText("px " + w + " " + h).pixels;
        EXPECT_EQ(query.has_value(), c.taken) << w << "x" << h;
        EXPECT_EQ(message.has_value(), c.taken) << w << " " << h;
        // A failed expectation does not stop the test, so both values are checked before they are
        // read.
        if (c.taken && query && message) {
            // The extra parentheses keep the macro from splitting its arguments at the comma
            // inside the braces.
            EXPECT_EQ(*query, (PixelSize{static_cast<unsigned short>(c.w), static_cast<unsigned short>(c.h)}));
            EXPECT_EQ(*query, *message);
        }
    }
}

TEST(Protocol, MalformedPixelSizesAreRefused) {
    // The last one is 2^64 + 1, which would pass as 1x1 if the number wrapped in 64 bits.
    for (const char* q : {"", "x", "640x", "x400", "640x400x2", "+640x400", "-1x400", " 640x400", "640X400",
                          "0640x0400000", "640x4e2", "18446744073709551617x1"})
        EXPECT_FALSE(parseQueryPixels(q)) << q;
    // Exactly one space between the parts, lower-case "px", and nothing after the height, not even
    // a line end.
    for (const char* m : {"", "px", "px 640", "px 640 ", "px  640 400", "px 640  400", "px 640 400 1", "PX 640 400",
                          "pq 640 400", "px -1 400", "px 640 400\n"})
        EXPECT_FALSE(parseVisitorText(m).pixels) << m;
}

TEST(Protocol, TokensAre32LowerHexDigits) {
    EXPECT_TRUE(isToken("0123456789abcdef0123456789abcdef"));
    // One digit short, one too many, a capital, and a slash in a string of the right length, which
    // would split the URL path a token stands in.
    for (const char* t : {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                          "0123456789ABCDEF0123456789abcdef", "0123456789abcdef0123456789abcde/"})
        EXPECT_FALSE(isToken(t)) << t;
}

TEST(Protocol, MessagesAreJsonWhateverTheirText) {
    EXPECT_EQ(startMessage(), R"({"t":"start"})");
    EXPECT_EQ(busyMessage(4), R"({"t":"busy","sessions":4})");
    // Quotes and the backslash are escaped, while the line end at the close of the text is
    // dropped.
    EXPECT_EQ(endMessage("a \"quoted\" \\ why\n"), R"({"t":"end","why":"a \"quoted\" \\ why"})");
    EXPECT_EQ(fileMessage("B:", "x.txt", "/files/a/b/x.txt"), R"({"t":"file","kind":"B:","name":"x.txt","url":"/files/a/b/x.txt"})");
}

TEST(Protocol, AQueryFieldIsFoundByItsWholeName) {
    EXPECT_EQ(queryValue("t=a&px=1x1", "t"), "a");
    // Both "tt=" and "xt=" contain "t=", so a plain search for it would give b or c.
    EXPECT_EQ(queryValue("tt=b&xt=c&t=a", "t"), "a");
    // A field without a value and a field that is absent both give an empty string; a caller
    // cannot tell them apart.
    EXPECT_EQ(queryValue("t&px=1", "t"), "");
    EXPECT_EQ(queryValue("", "t"), "");
}

}  // namespace
}  // namespace qzvweb::protocol
