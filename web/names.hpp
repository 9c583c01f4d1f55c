// What a session's file is called and how a copied release reads when it
// is downloaded: its member name and title as a file name that every file
// system takes, the Content-Disposition that carries it, and the release's
// code page 437 text as UTF-8 with LF line ends.
#pragma once

#include <string>
#include <string_view>

namespace qzvweb::names {

// The release's text as a modern computer reads it: code page 437 as
// UTF-8, CR LF (and a lone CR) as LF, tabs and form feeds kept, nothing
// after a Ctrl-Z (the end of a DOS text file).
std::string releaseText(std::string_view cp437);

// The first line of `text` (UTF-8) that is not blank, trimmed, at most
// 100 characters: a release's headline.
std::string headline(std::string_view text);

// `raw` as a file name that every file system takes: "/" "\" ":" "|" as
// " -" or "-", "?" "*" "<" ">" left out, a double quote as a single one,
// a tab as a blank, other control characters left out, blanks run together, no dot or blank at
// either end, a name that Windows keeps for a device behind "_", at most
// 150 bytes of whole UTF-8 characters; `fallback` when nothing is left.
std::string safeName(std::string_view raw, std::string_view fallback);

// "member - title.ext", safe; "member.ext" when there is no title.
std::string fileName(std::string_view member, std::string_view title, std::string_view ext);

// The Content-Disposition of a download named `name` (UTF-8): a plain
// ASCII filename for old clients, and filename* in RFC 5987's encoding.
std::string contentDisposition(std::string_view name);

// `name` percent-encoded as one segment of a URL path.
std::string urlSegment(std::string_view name);

}  // namespace qzvweb::names
