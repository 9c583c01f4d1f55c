// Picture sets: which files of a directory form the set NAME, and loading one
// TIFF picture into RGBA pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzv::slide {

// True when `set` may name a picture set: not empty, no '/' (the pictures
// are always files of the current directory, never of a path).
bool isSetName(std::string_view set);

// True when `file` belongs to the set `set`: `set`, anything, then ".tif",
// letters compared case-blind as on a FAT diskette.
bool inSet(std::string_view file, std::string_view set);

// The members of `set` among `names`, in name order: case-blind first, byte
// order between names that differ only in case.
std::vector<std::string> pictureSet(const std::vector<std::string>& names, std::string_view set);

// The names in directory `dir` (without "." and ".."); nullopt, with errno
// set, when it cannot be read.
std::optional<std::vector<std::string>> directoryNames(const char* dir);

// The largest picture loaded: no side over kMaxSide pixels and no more than
// kMaxPixels in all, so that a file claiming a huge size or a strange shape
// (16777216 x 1) is refused before anything is read.
inline constexpr std::uint32_t kMaxSide = 16384;
inline constexpr std::uint64_t kMaxPixels = 4096ull * 4096ull;

struct Picture {
    std::uint32_t width = 0;   // of `rgba`
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height pixels, rows top to bottom, 4 bytes each
    std::uint32_t fileWidth = 0;     // the picture's own size in the file
    std::uint32_t fileHeight = 0;
};

// A loaded picture, or why there is none ("not a TIFF picture", ...).
struct Loaded {
    std::optional<Picture> picture;
    std::string error;
};

// The most pixels a screen needs of a picture, each way.
struct Limit {
    std::uint32_t width = 640;
    std::uint32_t height = 350;
};

// Loads the first image of the TIFF file `path`, read a band of rows at a
// time and scaled down (averaging) on each side longer than `limit`, so the
// memory it takes is about what the scaled picture needs. Only regular files
// are opened (a FIFO or a device named *.tif must not block or be read).
Loaded loadPicture(const std::string& path, Limit limit);

}  // namespace qzv::slide
