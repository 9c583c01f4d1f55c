// The page's files: which path serves which file of the page folder, as
// what type, held in memory once loaded.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qzvweb {

struct PageFile {
    std::string contentType;
    std::string body;
};

class PageFiles {
public:
    // Reads every file of the page from `folder`; the missing file's path
    // when one is not there.
    std::optional<std::string> load(const std::string& folder);
    // The file served at `path`, or null.
    const PageFile* find(std::string_view path) const;

private:
    std::map<std::string, PageFile, std::less<>> files_;
};

}  // namespace qzvweb
