// Routing as a table: every kind of path, method, query, token, pixel size
// and Origin, against the server's state.
#include "route.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qzvweb {
namespace {

// This and the file key are both 32 lower-case hex digits, and the rows that spoil a token each
// break that shape in one way: length, case or a letter past f. The two differ so that a swap
// would show in the download's key.
const std::string kToken = "0123456789abcdef0123456789abcdef";
const std::string kFile = "fedcba9876543210fedcba9876543210";

// One row of the table, filled by position: a new field goes at the end, or the values of every
// row shift. A row that expects no refusal stops at the kind and takes the defaults for the rest.
struct Case {
    const char* name;
    http::verb method;
    std::string target;
    bool upgrade;
    std::string origin;  // empty: none sent
    std::string configured = "";
    bool full = false, stopping = false;
    // What must come: the route's index in the variant, and for a refusal its status.
    std::size_t kind;
    unsigned status = 0;
    // Headers sent besides (a second Origin, a Host of its own, ...), and
    // whether the refusal closes a connection that is not an upgrade.
    std::vector<std::pair<http::field, std::string>> extra = {};
    // Upgrade rows leave this false, since their refusal must close in any case: TwoOrigins
    // expects a close without setting it.
    bool closes = false;
};

// These follow the order of the alternatives in the Route variant and are compared with its
// index(): reordering the variant means renumbering them.
constexpr std::size_t kPage = 0, kBusyPage = 1, kSession = 2, kBusySocket = 3, kDownload = 4, kRefuse = 5;
const std::string kHost = "kit.example:8080";
const std::string kOwn = "http://kit.example:8080";

Request request(const Case& c) {
    Request r{c.method, c.target, 11};
    r.set(http::field::host, kHost);
    if (c.upgrade) {
        r.set(http::field::connection, "Upgrade");
        r.set(http::field::upgrade, "websocket");
        r.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
        r.set(http::field::sec_websocket_version, "13");
    }
    if (!c.origin.empty()) r.set(http::field::origin, c.origin);
    bool ownHost = false;
    for (const auto& [field, value] : c.extra) {
        // The row's first Host replaces the usual one and later ones join it. TwoHosts:
        // kit.example:8080 is erased, a.example goes in and sets ownHost, then b.example is added,
        // so two Host headers are sent and neither is the usual one.
        if (field == http::field::host && !ownHost) r.erase(http::field::host);
        ownHost = ownHost || field == http::field::host;
        // insert keeps a header of the same name where set would replace it; TwoOrigins depends on
        // this to send both.
        r.insert(field, value);
    }
    return r;
}

Route routeOf(const Case& c) {
    RouteContext context;
    // The listening address's own names, as the server gives them; or the
    // configured Origin besides them.
    context.origins = originsOf({"kit.example"}, 8080);
    // The configured Origin replaces the derived list: HostOriginWhenConfigured then expects 403
    // for kOwn, which is accepted when nothing is configured.
    if (!c.configured.empty()) context.origins = {c.configured};
    context.full = c.full;
    context.stopping = c.stopping;
    // Exact matches, so the path must come here without its query for PageFileWithQuery to pass,
    // and /xterm/../qzv-web.js is not taken for /qzv-web.js.
    context.isPageFile = [](std::string_view p) { return p == "/" || p == "/qzv-web.js" || p == "/xterm/xterm.js"; };
    context.tokenInUse = [](std::string_view t) { return t == "ffffffffffffffffffffffffffffffff"; };
    return routeRequest(request(c), context);
}

// Built from kToken when the program starts, as the table is from this: within one file such
// values are made from top to bottom, so these definitions must keep their order.
const std::string kSessionTarget = "/session?t=" + kToken + "&px=800x600";
const auto GET = http::verb::get, HEAD = http::verb::head, POST = http::verb::post;

// The columns are name, method, target, upgrade, origin, configured origin, full, stopping, kind,
// then status, extra headers and closes where needed. In the rows for a full server, / and a new
// socket turn busy while a script and a download are still served.
const Case kCases[] = {
    {"PageFile", GET, "/", false, "", "", false, false, kPage},
    {"PageFileWithQuery", GET, "/qzv-web.js?v=2", false, "", "", false, false, kPage},
    {"PageFileHead", HEAD, "/xterm/xterm.js", false, "", "", false, false, kPage},
    {"BusyPageWhenFull", GET, "/", false, "", "", true, false, kBusyPage},
    {"BusyPageWhenStopping", GET, "/", false, "", "", false, true, kBusyPage},
    {"ScriptsStayWhenFull", GET, "/qzv-web.js", false, "", "", true, false, kPage},
    {"PostIsNotAllowed", POST, "/", false, "", "", false, false, kRefuse, 405},
    {"PutIsNotAllowed", http::verb::put, "/qzv-web.js", false, "", "", false, false, kRefuse, 405},
    {"UnknownTransferCoding", GET, "/", false, "", "", false, false, kRefuse, 400, {{http::field::transfer_encoding, "xchunked"}}, true},
    {"ChunkedGet", GET, "/", false, "", "", false, false, kRefuse, 400, {{http::field::transfer_encoding, "chunked"}}, true},
    {"TwoHosts", GET, "/", false, "", "", false, false, kRefuse, 400, {{http::field::host, "a.example"}, {http::field::host, "b.example"}}, true},
    {"UnknownPath", GET, "/etc/passwd", false, "", "", false, false, kRefuse, 404},
    {"Traversal", GET, "/../index.html", false, "", "", false, false, kRefuse, 404},
    {"PageNameUnderAnotherFolder", GET, "/xterm/../qzv-web.js", false, "", "", false, false, kRefuse, 404},
    {"SessionWithoutUpgrade", GET, kSessionTarget, false, kOwn, "", false, false, kRefuse, 400},
    {"Session", GET, kSessionTarget, true, kOwn, "", false, false, kSession},
    {"SessionOverHttps", GET, kSessionTarget, true, "https://kit.example:8080", "", false, false, kSession},
    {"OriginCaseIgnored", GET, kSessionTarget, true, "HTTP://KIT.example:8080", "", false, false, kSession},
    {"UpgradeElsewhere", GET, "/socket?t=" + kToken, true, kOwn, "", false, false, kRefuse, 404},
    {"NoOrigin", GET, kSessionTarget, true, "", "", false, false, kRefuse, 403},
    {"ForeignOrigin", GET, kSessionTarget, true, "http://evil.example", "", false, false, kRefuse, 403},
    {"NullOrigin", GET, kSessionTarget, true, "null", "", false, false, kRefuse, 403},
    {"OriginWithPath", GET, kSessionTarget, true, kOwn + "/", "", false, false, kRefuse, 403},
    {"OriginOtherPort", GET, kSessionTarget, true, "http://kit.example:8081", "", false, false, kRefuse, 403},
    {"OriginEqualToAForeignHost", GET, kSessionTarget, true, "http://evil.example", "", false, false, kRefuse, 403,
     {{http::field::host, "evil.example"}}},
    {"TwoOrigins", GET, kSessionTarget, true, kOwn, "", false, false, kRefuse, 400, {{http::field::origin, "http://evil.example"}}},
    {"TokenTwice", GET, "/session?t=" + kToken + "&t=" + kFile, true, kOwn, "", false, false, kRefuse, 400},
    {"PixelsTwice", GET, kSessionTarget + "&px=1x1", true, kOwn, "", false, false, kRefuse, 400},
    {"ConfiguredOrigin", GET, kSessionTarget, true, "https://Kit.Example.com", "https://kit.example.com", false, false, kSession},
    {"HostOriginWhenConfigured", GET, kSessionTarget, true, kOwn, "https://kit.example.com", false, false, kRefuse, 403},
    {"NoToken", GET, "/session?px=800x600", true, kOwn, "", false, false, kRefuse, 400},
    {"ShortToken", GET, "/session?t=0123abcd", true, kOwn, "", false, false, kRefuse, 400},
    {"UpperCaseToken", GET, "/session?t=0123456789ABCDEF0123456789ABCDEF", true, kOwn, "", false, false, kRefuse, 400},
    {"LongToken", GET, "/session?t=" + kToken + "0", true, kOwn, "", false, false, kRefuse, 400},
    {"NonHexToken", GET, "/session?t=0123456789abcdef0123456789abcdeg", true, kOwn, "", false, false, kRefuse, 400},
    {"TokenInUse", GET, "/session?t=ffffffffffffffffffffffffffffffff", true, kOwn, "", false, false, kRefuse, 409},
    {"StoppingSocket", GET, kSessionTarget, true, kOwn, "", false, true, kRefuse, 503},
    {"FullSocket", GET, kSessionTarget, true, kOwn, "", true, false, kBusySocket},
    {"Download", GET, "/files/" + kToken + "/" + kFile + "/spring1.pdf", false, "", "", false, false, kDownload},
    {"DownloadHead", HEAD, "/files/" + kToken + "/" + kFile + "/spring1.pdf", false, "", "", false, false, kDownload},
    {"DownloadWhenFull", GET, "/files/" + kToken + "/" + kFile + "/a", false, "", "", true, false, kDownload},
    {"DownloadNoName", GET, "/files/" + kToken + "/" + kFile + "/", false, "", "", false, false, kRefuse, 404},
    {"DownloadNoFile", GET, "/files/" + kToken + "/" + kFile, false, "", "", false, false, kRefuse, 404},
    {"DownloadDeeper", GET, "/files/" + kToken + "/" + kFile + "/a/b", false, "", "", false, false, kRefuse, 404},
    {"DownloadBadToken", GET, "/files/" + kToken.substr(1) + "/" + kFile + "/a", false, "", "", false, false, kRefuse, 404},
    {"DownloadPost", POST, "/files/" + kToken + "/" + kFile + "/a", false, "", "", false, false, kRefuse, 405},
};

// The fixture adds nothing but the parameter's type. The table's tests run as Table/Routing, so
// the plain TESTs named Routing stay a suite of their own.
class Routing : public testing::TestWithParam<Case> {};

TEST_P(Routing, GivesWhatTheRequestAsks) {
    const Case& c = GetParam();
    const Route route = routeOf(c);
    // A mismatch ends the test here. The checks below look only at refusals, so without this a row
    // that wrongly got another kind would skip them and pass.
    ASSERT_EQ(route.index(), c.kind);
    if (auto* refuse = std::get_if<route::Refuse>(&route)) {
        EXPECT_EQ(static_cast<unsigned>(refuse->status), c.status);
        // A refused upgrade closes its connection: it cannot go on as HTTP;
        // nor can one whose request's end or host is in doubt.
        EXPECT_EQ(refuse->close, c.upgrade || c.closes);
        // Allow must be filled exactly when the status is 405. For a 405 both sides are false; for
        // a 404 both are true, so an Allow sent there fails.
        EXPECT_EQ(refuse->allow.empty(), refuse->status != http::status::method_not_allowed);
    }
}

// The row's name ends the test's name, as in Table/Routing.GivesWhatTheRequestAsks/PageFile, so it
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, Routing, testing::ValuesIn(kCases), [](const auto& param) { return std::string(param.param.name); });

TEST(Routing, ASessionCarriesItsTokenAndPixelsOrTheDefault) {
    struct Px {
        std::string query;
        protocol::PixelSize want;
    };
    // An unusable size does not refuse the session; it gives the default, written here as {}.
    // 16384 is accepted, 16385 and 0 are not, and one bad side drops the whole pair: 16385x600
    // does not keep its 600.
    const Px cases[] = {
        {"&px=800x600", {800, 600}},
        {"&px=16384x1", {16384, 1}},
        {"&px=16385x600", {}},
        {"&px=0x600", {}},
        {"&px=800", {}},
        {"", {}},
    };
    for (const auto& px : cases) {
        Case c{"", GET, "/session?t=" + kToken + px.query, true, kOwn, "", false, false, kSession};
        const Route route = routeOf(c);
        auto* session = std::get_if<route::Session>(&route);
        ASSERT_NE(session, nullptr) << px.query;
        EXPECT_EQ(session->token, kToken);
        EXPECT_EQ(session->pixels, px.want) << px.query;
    }
}

TEST(Routing, ADownloadCarriesItsKeyAndName) {
    Case c{"", HEAD, "/files/" + kToken + "/" + kFile + "/spring1.pdf", false, "", "", false, false, kDownload};
    const Route route = routeOf(c);
    auto* download = std::get_if<route::Download>(&route);
    ASSERT_NE(download, nullptr);
    // The key is the two middle parts of the path with the slash between them, without /files/
    // before or the name after.
    EXPECT_EQ(download->key, kToken + "/" + kFile);
    EXPECT_EQ(download->name, "spring1.pdf");
    EXPECT_TRUE(download->head);
}

TEST(Routing, TheListeningAddressesNamesAreItsOrigins) {
    // Names come out in lower case, an IPv6 address keeps its brackets, and each name gives http
    // and then https. The vectors are compared whole, so the order counts too.
    const auto at8080 = originsOf({"Kit.Example", "[::1]"}, 8080);
    EXPECT_EQ(at8080, (std::vector<std::string>{"http://kit.example:8080", "https://kit.example:8080", "http://[::1]:8080",
                                                "https://[::1]:8080"}));
    // The scheme's own port may be left out.
    const auto at80 = originsOf({"kit.example"}, 80);
    // 80 is the default port of http alone, so a browser leaves it out of an http origin but not
    // of an https one: a bare https origin would mean port 443.
    EXPECT_NE(std::find(at80.begin(), at80.end(), "http://kit.example"), at80.end());
    EXPECT_EQ(std::find(at80.begin(), at80.end(), "https://kit.example"), at80.end());
}

TEST(Routing, EveryRequestThatCannotBeReadGetsAnAnswer) {
    using e = http::error;
    const std::pair<boost::system::error_code, unsigned> answered[] = {
        {e::header_limit, 431}, {e::unexpected_body, 413}, {e::body_limit, 413}, {e::bad_method, 400},
        {e::bad_target, 400}, {e::bad_version, 400}, {e::bad_field, 400}, {e::bad_value, 400},
        {e::bad_content_length, 400}, {e::bad_transfer_encoding, 400}, {e::bad_line_ending, 400}};
    for (const auto& [error, status] : answered) {
        auto refuse = refuseUnreadable(error);
        ASSERT_TRUE(refuse) << error.message();
        EXPECT_EQ(static_cast<unsigned>(refuse->status), status) << error.message();
        // After a request that could not be parsed, where the next one starts is unknown, so the
        // connection cannot be kept.
        EXPECT_TRUE(refuse->close) << error.message();
    }
    // No one is there to answer.
    for (const boost::system::error_code gone : {boost::system::error_code(e::end_of_stream), boost::system::error_code(e::partial_message),
                                                 boost::system::error_code(boost::beast::error::timeout),
                                                 boost::system::error_code(boost::asio::error::connection_reset)})
        EXPECT_FALSE(refuseUnreadable(gone)) << gone.message();
}

}  // namespace
}  // namespace qzvweb
