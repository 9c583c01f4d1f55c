// What to do with a request, decided from the request and the server's
// state alone: a page file, a session, a download, busy, or a refusal.
// Pure: no socket, no file, no clock.
#pragma once

#include "protocol.hpp"

// Boost 1.74's Asio uses std::exchange under C++20 without including <utility>.
#include <utility>

#include <boost/beast/http.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qzvweb {

namespace http = boost::beast::http;
using Request = http::request<http::empty_body>;

// What the server is like at the moment of the request.
struct RouteContext {
    // The Origins a session's socket may come from, in lower case: those of
    // --origin and those of the listening address's own names.
    std::vector<std::string> origins;
    bool stopping = false;
    bool full = false;    // every session place is taken
    std::function<bool(std::string_view path)> isPageFile;
    std::function<bool(std::string_view token)> tokenInUse;
};

namespace route {

// GET or HEAD of one of the page's files.
struct PageFile {
    std::string path;
    bool head = false;
};
// The page while every place is taken (or the server stops): 503 with the busy page.
struct BusyPage {};
// A WebSocket for a new session.
struct Session {
    std::string token;
    protocol::PixelSize pixels;
};
// A WebSocket beyond the cap: opened, told the kit is busy, closed.
struct BusySocket {};
// A session's download: its key ("SESSIONTOKEN/FILETOKEN") and name.
struct Download {
    std::string key;
    std::string name;
    bool head = false;
};
// An answer with a status and a short text, the connection closed after it
// when `close` (a refused upgrade, or a request whose end is not known);
// `allow`: the methods taken, for a 405.
struct Refuse {
    http::status status;
    std::string text;
    bool close = false;
    std::string allow = {};
};

}  // namespace route

using Route = std::variant<route::PageFile, route::BusyPage, route::Session, route::BusySocket, route::Download, route::Refuse>;

Route routeRequest(const Request& request, const RouteContext& context);

// True when the request has one Origin, and it is one of `origins`.
bool originAllowed(const Request& request, const std::vector<std::string>& origins);

// The Origins of a page served at `port` under each of `names` (host names
// or addresses, IPv6 ones in brackets), over http and https, in lower case;
// the port left out too where it is the scheme's own.
std::vector<std::string> originsOf(const std::vector<std::string>& names, unsigned short port);

// The answer to a request that could not be read as one (`error` from the
// parser): 431 for a header over the limit, 413 for a body (none is
// taken), 400 for anything else; nothing when the peer left or went quiet.
std::optional<route::Refuse> refuseUnreadable(const boost::system::error_code& error);

}  // namespace qzvweb
