// Fuzzes the web server's request handling: bytes parsed as an HTTP request
// (as a connection reads it, with its header limit) and routed against any
// server state, then the rest as a text message from the page. What comes
// out must agree with rules written here from the protocol: a session only
// for an upgrade to the session path from the allowed Origin with a
// well-formed token and a free place; a download only for two tokens and a
// plain name; a page file only for the page's paths; pixel sizes only in
// range and only from their exact form.
#include <fuzzer/FuzzedDataProvider.h>

#include <boost/beast/core.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol.hpp"
#include "route.hpp"

namespace {

using namespace qzvweb;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_web: %s\n", what);
        std::abort();
    }
}

bool digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// The reference for "W H" or "WxH": decimal digits (at most five each),
// values 1 to the maximum.
bool sideOk(std::string_view s) {
    if (!digits(s) || s.size() > 5) return false;
    const unsigned v = static_cast<unsigned>(std::stoul(std::string(s)));
    return v >= 1 && v <= protocol::kMaxPixels;
}

void checkText(std::string_view text) {
    const auto parsed = protocol::parseVisitorText(text);
    bool want = false;
    if (text.substr(0, 3) == "px ") {
        std::string_view rest = text.substr(3);
        const auto space = rest.find(' ');
        want = space != std::string_view::npos && sideOk(rest.substr(0, space)) && sideOk(rest.substr(space + 1));
        if (want && parsed.pixels) {
            check(parsed.pixels->x == std::stoul(std::string(rest.substr(0, space))) &&
                      parsed.pixels->y == std::stoul(std::string(rest.substr(space + 1))),
                  "a pixel size read wrong");
        }
    }
    check(parsed.pixels.has_value() == want, "a pixel message taken or refused against the rules");
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void checkRoute(const Request& request, const RouteContext& context, const Route& route) {
    std::string_view target = request.target();
    const std::string_view path = target.substr(0, target.find('?'));
    const bool upgrade = boost::beast::websocket::is_upgrade(request);
    if (auto* s = std::get_if<route::Session>(&route)) {
        check(upgrade && path == protocol::kSessionPath, "a session without an upgrade to the session path");
        check(!context.full && !context.stopping, "a session with no place or while stopping");
        check(protocol::isToken(s->token) && !context.tokenInUse(s->token), "a session with a bad or used token");
        check(s->pixels.x >= 1 && s->pixels.x <= protocol::kMaxPixels && s->pixels.y >= 1 &&
                  s->pixels.y <= protocol::kMaxPixels,
              "pixels out of range");
        check(request.count(http::field::origin) == 1, "a session without one Origin");
        const std::string given = lower(request[http::field::origin]);
        check(std::find(context.origins.begin(), context.origins.end(), given) != context.origins.end(),
              "a session from a foreign Origin");
        check(!protocol::hasRepeatedField(target.substr(path.size())), "a session whose query names a field twice");
    } else if (auto* d = std::get_if<route::Download>(&route)) {
        check(!upgrade && (request.method() == http::verb::get || request.method() == http::verb::head), "a download by another method");
        check(d->key.size() == 2 * protocol::kTokenLength + 1 && protocol::isToken(d->key.substr(0, protocol::kTokenLength)) &&
                  d->key[protocol::kTokenLength] == '/' && protocol::isToken(d->key.substr(protocol::kTokenLength + 1)),
              "a download key that is not two tokens");
        check(!d->name.empty() && d->name.find('/') == std::string::npos, "a download name with a folder in it");
        check(path == std::string(protocol::kFilesPrefix) + d->key + "/" + d->name, "a download that is not its path");
    } else if (auto* p = std::get_if<route::PageFile>(&route)) {
        check(!upgrade && context.isPageFile(p->path) && p->path == path, "a page file that is not the page's");
    } else if (std::holds_alternative<route::BusySocket>(route)) {
        check(upgrade && context.full, "busy while places are free");
    } else if (auto* r = std::get_if<route::Refuse>(&route)) {
        const unsigned status = static_cast<unsigned>(r->status);
        check(status == 400 || status == 403 || status == 404 || status == 405 || status == 409 || status == 503,
              "an unknown refusal");
        check(r->close == upgrade || status == 400, "a refused upgrade left open, or a plain request closed");
        check((status == 405) == !r->allow.empty(), "a 405 without its methods, or methods without a 405");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::uint8_t state = in.ConsumeIntegral<std::uint8_t>();
    const std::string request = in.ConsumeRandomLengthString(16 * 1024);
    const std::string text = in.ConsumeRemainingBytesAsString();
    checkText(text);

    http::request_parser<http::empty_body> parser;
    parser.header_limit(protocol::kHeaderLimit);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(request), ec);
    if (ec || !parser.is_header_done()) return 0;
    const Request r = parser.release();
    RouteContext context;
    context.full = state & 1;
    context.stopping = state & 2;
    context.origins = originsOf({"kit.example"}, 8080);
    if (state & 4) context.origins.push_back("https://kit.example.com");
    context.isPageFile = [](std::string_view p) { return p == "/" || p == "/qzv-web.js" || p == "/xterm/xterm.css"; };
    const bool used = state & 8;
    context.tokenInUse = [used](std::string_view t) { return used && t.substr(0, 1) == "0"; };
    checkRoute(r, context, routeRequest(r, context));
    return 0;
}
