// slide_testpic FILE R G B: writes a small picture of one colour, so a
// test can tell on the screen which picture of a set is shown.
#include <cstdio>
#include <cstdlib>

#include "logo.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: slide_testpic FILE R G B\n");
        return 2;
    }
    auto channel = [](const char* s) { return static_cast<std::uint8_t>(std::atoi(s)); };
    const qzv::logo::Colour c{channel(argv[2]), channel(argv[3]), channel(argv[4])};
    qzv::logo::Image image(64, 35);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.set(x, y, c);
    const std::string error = qzv::logo::writeTiff(argv[1], image);
    if (!error.empty()) std::fprintf(stderr, "slide_testpic: %s\n", error.c_str());
    return error.empty() ? 0 : 1;
}
