// What to do with a request, decided from the request and the server's
// state alone: a page file, a session, a download, busy, or a refusal.
// Pure: no socket, no file, no clock.
#pragma once

#include "protocol.hpp"

// Boost 1.74's Asio uses std::exchange under C++20 without including <utility>.
#include <utility>

#include <boost/beast/http.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace qzvweb {

namespace http = boost::beast::http;
using Request = http::request<http::empty_body>;

// What the server is like at the moment of the request.
struct RouteContext {
    std::string origin;   // the one Origin taken (--origin); empty: the request's own host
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
// when `close` (a refused upgrade).
struct Refuse {
    http::status status;
    std::string text;
    bool close = false;
};

}  // namespace route

using Route = std::variant<route::PageFile, route::BusyPage, route::Session, route::BusySocket, route::Download, route::Refuse>;

Route routeRequest(const Request& request, const RouteContext& context);

// True when the request's Origin is the one allowed: --origin's, else the
// request's own host over http or https.
bool originAllowed(const Request& request, const std::string& configured);

}  // namespace qzvweb
