// The server's HTTP answers: the headers every answer carries, the page's
// security policy, the busy page.
#pragma once

// Boost 1.74's Asio uses std::exchange under C++20 without including <utility>.
#include <utility>

#include <boost/beast/http.hpp>

#include <memory>
#include <string>

namespace qzvweb {

namespace http = boost::beast::http;
using Response = http::response<http::string_body>;
// A download, sent from its file.
using FileResponse = http::response<http::file_body>;

// The server's headers (no caching, no sniffing, no referrer) on an answer.
void setServerHeaders(http::response_header<>& r, const std::string& contentType);
// An answer with the server's headers.
std::shared_ptr<Response> makeResponse(http::status status, unsigned version, bool keepAlive,
                                       std::string contentType, std::string body);
// A short plain-text answer.
std::shared_ptr<Response> textResponse(http::status status, unsigned version, bool keepAlive, std::string text);

// The page's Content-Security-Policy: its own scripts, styles and socket only.
extern const char* const kPagePolicy;

// The page a visitor gets while every one of the `sessions` places is taken.
std::string busyPage(int sessions);

}  // namespace qzvweb
