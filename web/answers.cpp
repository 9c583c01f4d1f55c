// The server's HTTP answers.
#include "answers.hpp"

namespace qzvweb {

// 'wasm-unsafe-eval' lets the page compile WebAssembly while eval of script text stays barred, and
// frame-ancestors 'none' keeps any page from framing it.
const char* const kPagePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; img-src 'self' blob: data:; "
    "style-src 'self' 'unsafe-inline'; frame-ancestors 'none'";

// Takes the bare header, which string and file answers share, so one function serves both. Each
// set replaces an earlier value, so calling it again adds no duplicates.
void setServerHeaders(http::response_header<>& r, const std::string& contentType) {
    r.set(http::field::server, "qzv-web");
    r.set(http::field::content_type, contentType);
    r.set(http::field::cache_control, "no-store");
    r.set("X-Content-Type-Options", "nosniff");
    r.set("Referrer-Policy", "no-referrer");
}

std::shared_ptr<Response> makeResponse(http::status status, unsigned version, bool keepAlive,
                                       std::string contentType, std::string body) {
    auto r = std::make_shared<Response>(status, version);
    setServerHeaders(*r, contentType);
    r->keep_alive(keepAlive);
    r->body() = std::move(body);
    // Works out Content-Length from the body, so it must come after the body is in place; any
    // earlier, the length would be given as 0.
    r->prepare_payload();
    return r;
}

std::shared_ptr<Response> textResponse(http::status status, unsigned version, bool keepAlive, std::string text) {
    return makeResponse(status, version, keepAlive, "text/plain; charset=utf-8", std::move(text));
}

std::string busyPage(int sessions) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>The press kit is busy</title></head>\n"
           "<body><h1>The press kit is busy</h1>\n<p>All of its " + std::to_string(sessions) +
           " places are taken just now. Please try again in a few minutes.</p></body></html>\n";
}

}  // namespace qzvweb
