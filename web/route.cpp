// What to do with a request.
#include "route.hpp"

#include <boost/beast/websocket/rfc6455.hpp>

namespace qzvweb {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

route::Refuse notFound(bool close = false) { return {http::status::not_found, "not found\n", close}; }

// /files/SESSIONTOKEN/FILETOKEN/NAME: the key and the name, or nothing.
Route download(std::string_view path, bool head) {
    // The path must begin with kFilesPrefix, which routeRequest checks before calling; substr
    // would throw on a path shorter than that.
    std::string_view rest = path.substr(protocol::kFilesPrefix.size());
    auto a = rest.find('/');
    if (a == std::string_view::npos) return notFound();
    auto b = rest.find('/', a + 1);
    if (b == std::string_view::npos) return notFound();
    // With both tokens of 32 digits, `a` is 32 and `b` is 65, so the key handed on below is 65
    // characters: token, slash, token.
    if (!protocol::isToken(rest.substr(0, a)) || !protocol::isToken(rest.substr(a + 1, b - a - 1))) return notFound();
    std::string_view name = rest.substr(b + 1);
    // The name is the rest of the path and must be a single part: "a/b" is not found, nor is an
    // empty name.
    if (name.empty() || name.find('/') != std::string_view::npos) return notFound();
    return route::Download{std::string(rest.substr(0, b)), std::string(name), head};
}

}  // namespace

bool originAllowed(const Request& request, const std::vector<std::string>& origins) {
    // A request with no Origin is refused just as one with several.
    if (request.count(http::field::origin) != 1) return false;
    // Only the request's side is lowered here; an entry of `origins` with a capital in it would
    // never match.
    const std::string given = lower(request[http::field::origin]);
    for (const auto& o : origins)
        if (given == o) return true;
    return false;
}

std::vector<std::string> originsOf(const std::vector<std::string>& names, unsigned short port) {
    std::vector<std::string> out;
    for (const auto& raw : names) {
        const std::string name = lower(raw);
        if (name.empty()) continue;
        for (const char* scheme : {"http", "https"}) {
            out.push_back(std::string(scheme) + "://" + name + ":" + std::to_string(port));
            if ((port == 80 && scheme == std::string_view("http")) || (port == 443 && scheme == std::string_view("https")))
                out.push_back(std::string(scheme) + "://" + name);
        }
    }
    return out;
}

std::optional<route::Refuse> refuseUnreadable(const boost::system::error_code& error) {
    using e = boost::beast::http::error;
    // Socket errors belong to other categories than the parser's, so comparing categories sorts
    // them out before the parser's own errors are told apart below.
    if (error.category() != boost::beast::http::make_error_code(e::end_of_stream).category() || error == e::end_of_stream ||
        error == e::partial_message)
        return std::nullopt;  // the peer left, or the connection failed or timed out: no one to answer
    if (error == e::header_limit) return route::Refuse{http::status::request_header_fields_too_large, "header too large\n", true};
    if (error == e::unexpected_body || error == e::body_limit)
        return route::Refuse{http::status::payload_too_large, "no request body is taken\n", true};
    // This and the two answers above close the connection, since where the next request would
    // begin is not known.
    return route::Refuse{http::status::bad_request, "bad request\n", true};
}

Route routeRequest(const Request& request, const RouteContext& context) {
    std::string_view target = request.target();
    std::string_view path = target.substr(0, target.find('?'));
    // The size test tells whether there was a '?' at all. For "/session?" the path is 8 characters
    // and the target 9, so the query starts at the end and is empty.
    std::string_view query = target.size() > path.size() ? target.substr(path.size() + 1) : std::string_view{};

    // A request whose body or whose host is not clear: nothing of the
    // connection after it can be trusted either.
    if (request.count(http::field::transfer_encoding) || request.count(http::field::host) > 1 ||
        request.count(http::field::origin) > 1)
        return route::Refuse{http::status::bad_request, "bad request\n", true};

    // Upgrades come before the method check; is_upgrade itself takes nothing but GET. Every
    // refusal in this branch closes the connection.
    if (boost::beast::websocket::is_upgrade(request)) {
        if (path != protocol::kSessionPath) return notFound(true);
        if (!originAllowed(request, context.origins)) return route::Refuse{http::status::forbidden, "origin refused\n", true};
        // A field named twice could be read one way here and another by a
        // proxy in front.
        if (protocol::hasRepeatedField(query)) return route::Refuse{http::status::bad_request, "a query field named twice\n", true};
        std::string token = protocol::queryValue(query, "t");
        if (!protocol::isToken(token)) return route::Refuse{http::status::bad_request, "bad session token\n", true};
        if (context.stopping) return route::Refuse{http::status::service_unavailable, "stopping\n", true};
        // Asked before `full`, so a token already in use gets its conflict even when every place
        // is taken.
        if (context.tokenInUse && context.tokenInUse(token)) return route::Refuse{http::status::conflict, "token in use\n", true};
        // Last of the checks, so that a socket is opened just to say busy only for a request that
        // would otherwise have had a session.
        if (context.full) return route::BusySocket{};
        // A missing or malformed px does not refuse the session: queryValue gives an empty string,
        // parsing fails, and the default 640x400 is used.
        auto pixels = protocol::parseQueryPixels(protocol::queryValue(query, "px"));
        return route::Session{std::move(token), pixels.value_or(protocol::PixelSize{})};
    }

    const bool get = request.method() == http::verb::get, head = request.method() == http::verb::head;
    if (!get && !head) return route::Refuse{http::status::method_not_allowed, "GET or HEAD only\n", false, "GET, HEAD"};
    // Must precede the page file check, which could otherwise answer "/" as usual. Other page
    // files are still served while the server is full or stopping.
    if (path == "/" && (context.full || context.stopping)) return route::BusyPage{};
    // Both callbacks of the context may be left unset; calling an empty std::function would throw.
    if (context.isPageFile && context.isPageFile(path)) return route::PageFile{std::string(path), head};
    if (path == protocol::kSessionPath) return route::Refuse{http::status::bad_request, "a WebSocket only\n"};
    if (path.substr(0, protocol::kFilesPrefix.size()) == protocol::kFilesPrefix) return download(path, head);
    return notFound();
}

}  // namespace qzvweb
