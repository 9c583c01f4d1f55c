// The page's files.
#include "page.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace qzvweb {

namespace {

struct Served {
    const char* path;  // where the page asks for it
    const char* file;  // its name in the page folder
    const char* type;
};

// Requests are answered from this list alone: a path is looked up as a key and never turned into a
// file name. A new file of the page needs a row here.
constexpr Served kServed[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/qzv-web.js", "qzv-web.js", "text/javascript; charset=utf-8"},
    {"/qzv-web.css", "qzv-web.css", "text/css; charset=utf-8"},
    {"/xterm/xterm.js", "xterm.js", "text/javascript; charset=utf-8"},
    {"/xterm/xterm.css", "xterm.css", "text/css; charset=utf-8"},
    {"/xterm/addon-fit.js", "addon-fit.js", "text/javascript; charset=utf-8"},
    {"/xterm/addon-image.js", "addon-image.js", "text/javascript; charset=utf-8"},
};

}  // namespace

std::optional<std::string> PageFiles::load(const std::string& folder) {
    for (const auto& served : kServed) {
        const auto path = std::filesystem::path(folder) / served.file;
        std::ifstream in(path, std::ios::binary);
        // The first file that can't be opened ends the load; those read before it stay in the map.
        if (!in) return path.string();
        files_[served.path] = {served.type, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    }
    return std::nullopt;
}

const PageFile* PageFiles::find(std::string_view path) const {
    // The match is exact: "/" finds index.html, while "/index.html" finds nothing. The map's
    // std::less<> lets a string_view be looked up without building a string.
    auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;
}

}  // namespace qzvweb
