// What to do with a request.
#include "route.hpp"

#include <boost/beast/websocket/rfc6455.hpp>

namespace qzvweb {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

route::Refuse notFound(bool close = false) { return {http::status::not_found, "not found\n", close}; }

// /files/SESSIONTOKEN/FILETOKEN/NAME: the key and the name, or nothing.
Route download(std::string_view path, bool head) {
    std::string_view rest = path.substr(protocol::kFilesPrefix.size());
    auto a = rest.find('/');
    if (a == std::string_view::npos) return notFound();
    auto b = rest.find('/', a + 1);
    if (b == std::string_view::npos) return notFound();
    if (!protocol::isToken(rest.substr(0, a)) || !protocol::isToken(rest.substr(a + 1, b - a - 1))) return notFound();
    std::string_view name = rest.substr(b + 1);
    if (name.empty() || name.find('/') != std::string_view::npos) return notFound();
    return route::Download{std::string(rest.substr(0, b)), std::string(name), head};
}

}  // namespace

bool originAllowed(const Request& request, const std::string& configured) {
    auto origin = request.find(http::field::origin);
    if (origin == request.end()) return false;
    std::string given = lower(origin->value());
    if (!configured.empty()) return given == lower(configured);
    std::string host = lower(request[http::field::host]);
    return !host.empty() && (given == "http://" + host || given == "https://" + host);
}

Route routeRequest(const Request& request, const RouteContext& context) {
    std::string_view target = request.target();
    std::string_view path = target.substr(0, target.find('?'));
    std::string_view query = target.size() > path.size() ? target.substr(path.size() + 1) : std::string_view{};

    if (boost::beast::websocket::is_upgrade(request)) {
        if (path != protocol::kSessionPath) return notFound(true);
        if (!originAllowed(request, context.origin)) return route::Refuse{http::status::forbidden, "origin refused\n", true};
        std::string token = protocol::queryValue(query, "t");
        if (!protocol::isToken(token)) return route::Refuse{http::status::bad_request, "bad session token\n", true};
        if (context.stopping) return route::Refuse{http::status::service_unavailable, "stopping\n", true};
        if (context.tokenInUse && context.tokenInUse(token)) return route::Refuse{http::status::conflict, "token in use\n", true};
        if (context.full) return route::BusySocket{};
        auto pixels = protocol::parseQueryPixels(protocol::queryValue(query, "px"));
        return route::Session{std::move(token), pixels.value_or(protocol::PixelSize{})};
    }

    const bool get = request.method() == http::verb::get, head = request.method() == http::verb::head;
    if (!get && !head) return notFound();
    if (path == "/" && (context.full || context.stopping)) return route::BusyPage{};
    if (context.isPageFile && context.isPageFile(path)) return route::PageFile{std::string(path), head};
    if (path == protocol::kSessionPath) return route::Refuse{http::status::bad_request, "a WebSocket only\n"};
    if (path.substr(0, protocol::kFilesPrefix.size()) == protocol::kFilesPrefix) return download(path, head);
    return notFound();
}

}  // namespace qzvweb
