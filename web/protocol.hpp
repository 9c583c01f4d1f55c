// What the page and the server say to each other: the session's endpoint
// and its query, the kinds of message each way, and every size limit, in
// one place (qzv-web(1) describes the same).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qzvweb::protocol {

// The session's WebSocket: GET /session?t=TOKEN&px=WxH with an Upgrade.
inline constexpr std::string_view kSessionPath = "/session";
// Downloads: /files/SESSIONTOKEN/FILETOKEN/NAME.
inline constexpr std::string_view kFilesPrefix = "/files/";

// A token (the session's, or a file's): 128 random bits as 32 lower-case
// hexadecimal digits.
inline constexpr std::size_t kTokenLength = 32;
bool isToken(std::string_view s);

// The terminal's size in pixels, each side from 1 to kMaxPixels; the
// default when the page gives none or one out of range.
inline constexpr unsigned kMaxPixels = 16384;
inline constexpr unsigned kDefaultXPixels = 640, kDefaultYPixels = 400;
struct PixelSize {
    unsigned short x = kDefaultXPixels, y = kDefaultYPixels;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};
// "WxH" from the query (px=640x400); nullopt when it is not that form or
// out of range.
std::optional<PixelSize> parseQueryPixels(std::string_view text);

// The terminal the session's program gets.
inline constexpr unsigned short kCols = 80, kRows = 25;

// From the page: binary messages are keys, as the terminal sends them; a
// text message "px W H" is a new pixel size (the window was resized).
// Anything else in text is ignored.
struct VisitorText {
    std::optional<PixelSize> pixels;
};
VisitorText parseVisitorText(std::string_view text);

// From the server: binary messages are the terminal's bytes; text messages
// are JSON objects whose "t" names the kind.
namespace kind {
inline constexpr std::string_view kStart = "start";  // the session runs: {"t":"start"}, or with "print":false
// A download: {"t":"file","kind":K,"name":N,"url":U}, with "title" and,
// for a copy offered as text, "original":{"name":N,"url":U} (its bytes).
inline constexpr std::string_view kFile = "file";
// The session ended: {"t":"end","why":W,"keep":S}, its files kept S seconds.
inline constexpr std::string_view kEnd = "end";
inline constexpr std::string_view kBusy = "busy";    // no place: {"t":"busy","sessions":N}
inline constexpr std::string_view kFull = "full";    // the session's space is full: {"t":"full","why":W}
}  // namespace kind
// A session that cannot print says so: "print":false.
std::string startMessage(bool printing = true);
// The optional fields are left out when empty (or, for keep, negative).
std::string fileMessage(std::string_view kind, std::string_view name, std::string_view url, std::string_view title = {},
                        std::string_view originalName = {}, std::string_view originalUrl = {});
std::string endMessage(std::string_view why, long keepSeconds = -1);
std::string busyMessage(int sessions);
std::string fullMessage(std::string_view why);
// `s` as a JSON string: quotes and backslashes escaped, control bytes left out.
std::string jsonString(std::string_view s);

// Sizes and times of a connection.
inline constexpr std::size_t kHeaderLimit = 8 * 1024;         // an HTTP request's header
inline constexpr std::chrono::seconds kHeaderTime{10};         // for a connection's first request to come whole
inline constexpr std::chrono::seconds kIdleTime{15};           // between requests, the next one whole
inline constexpr std::chrono::seconds kWriteTime{60};          // for an answer to be taken
inline constexpr std::size_t kDefaultMaxMessage = 64 * 1024;  // a message from the page (--max-message)
inline constexpr std::size_t kSendBuffer = 128 * 1024;        // the socket's send buffer per session
// Output waiting for a slow socket beyond this stops the reading of the
// terminal (and so, soon, qzv itself) until half of it has gone.
inline constexpr std::size_t kMaxQueuedOutput = 256 * 1024;
// Keys waiting for qzv beyond this stop the reading of the socket.
inline constexpr std::size_t kMaxQueuedKeys = 64 * 1024;

// The value of the field `key` in a query "a=1&b=2" (the first), or empty.
std::string queryValue(std::string_view query, std::string_view key);
// True when some field of a query string "a=1&b=2" is named more than once.
bool hasRepeatedField(std::string_view query);

}  // namespace qzvweb::protocol
