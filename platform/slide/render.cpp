// Pictures drawn as text with libchafa, in the colours the terminal has.
#include "render.hpp"

#include <chafa.h>

#include <algorithm>
#include <cmath>

namespace qzv::slide {
namespace {

// libchafa starts a worker thread per processor, and glibc gives each
// thread that allocates an arena of its own, reserving 64 MiB of address
// space: on a machine with many cores that alone passes a limit on the
// address space (a web session's RLIMIT_AS), an allocation fails and GLib
// aborts the show. Two threads draw a 640 x 350 picture as soon.
constexpr gint kThreads = 2;

void fewThreads() {
    static const bool set = (chafa_set_n_threads(kThreads), true);
    (void)set;
}

// The terminal described by the environment, detected once.
ChafaTermInfo* terminalInfo() {
    static ChafaTermInfo* info = [] {
        gchar** envp = g_get_environ();
        ChafaTermInfo* detected = chafa_term_db_detect(chafa_term_db_get_default(), envp);
        g_strfreev(envp);
        return detected;
    }();
    return info;
}

// The terminal of the environment with, where its description lacks them,
// the sequences of every pixel mode: libchafa's own description of xterm
// has no sixel sequences, though xterm -ti vt340 shows sixel.
ChafaTermInfo* pixelTerminalInfo() {
    static ChafaTermInfo* info = [] {
        ChafaTermInfo* full = chafa_term_info_copy(terminalInfo());
        ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
        chafa_term_info_supplement(full, fallback);
        chafa_term_info_unref(fallback);
        return full;
    }();
    return info;
}

// The richest colour mode the terminal has sequences for.
ChafaCanvasMode canvasMode(ChafaTermInfo* info) {
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT))
        return CHAFA_CANVAS_MODE_TRUECOLOR;
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256))
        return CHAFA_CANVAS_MODE_INDEXED_256;
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16))
        return CHAFA_CANVAS_MODE_INDEXED_16;
    return CHAFA_CANVAS_MODE_FGBG_BGFG;
}

}  // namespace

std::vector<std::string> renderRows(const Picture& picture, const RenderOptions& options) {
    fewThreads();
    ChafaTermInfo* info = terminalInfo();

    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    // Without UTF-8 there are no block characters, and ASCII shapes turn
    // lettering into blobs: each cell is then a space on its colour, so
    // anything drawn a whole cell per dot (the logo's name) stays legible.
    chafa_symbol_map_add_by_tags(symbols, options.utf8
        ? static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE)
        : CHAFA_SYMBOL_TAG_SPACE);

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, options.columns, options.rows);
    chafa_canvas_config_set_canvas_mode(config, canvasMode(info));
    chafa_canvas_config_set_symbol_map(config, symbols);

    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, picture.rgba.data(),
                                 static_cast<gint>(picture.width), static_cast<gint>(picture.height),
                                 static_cast<gint>(picture.width * 4));
    GString* text = chafa_canvas_print(canvas, info);

    // Rows are separated by '\n' and the last has none; the caller places
    // each row itself, so no line end ever scrolls the screen.
    std::vector<std::string> rows;
    std::string_view all(text->str, text->len);
    while (true) {
        const std::size_t end = all.find('\n');
        rows.emplace_back(all.substr(0, end));
        if (end == std::string_view::npos) break;
        all.remove_prefix(end + 1);
    }

    g_string_free(text, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(symbols);
    return rows;
}

Placement fitPicture(std::uint32_t width, std::uint32_t height, int columns, int rows, PixelSize cell,
                     Mode mode) {
    const int usableRows = std::max(1, rows - 1);
    // The cells the picture may cover: the terminal's, up to the most pixels drawn.
    const int boxColumns = std::clamp(kMostPictureWidth / cell.width, 1, std::max(1, columns));
    const int boxRows = std::clamp(kMostPictureHeight / cell.height, 1, usableRows);
    const double aspect = static_cast<double>(width) * 350.0 / (static_cast<double>(height) * 480.0);
    // In doubles: no product of sizes can overflow.
    auto widthFor = [&](int r) {
        const double w = std::floor(static_cast<double>(r) * cell.height * aspect / cell.width);
        return static_cast<int>(std::clamp(w, 1.0, static_cast<double>(boxColumns)));
    };
    // The most rows the width allows, then no more than there are.
    const double most = std::floor(static_cast<double>(boxColumns) * cell.width / aspect / cell.height);
    int r = static_cast<int>(std::clamp(most, 1.0, static_cast<double>(boxRows)));
    int top = (usableRows - r) / 2;
    // A sixel picture whose height is no multiple of 6 spills into the row
    // below its last.
    if (mode == Mode::Sixel && r * cell.height % 6 != 0 && top + r >= usableRows && r > 1) {
        --r;
        top = (usableRows - r) / 2;
    }
    const int c = widthFor(r);
    return {(std::max(1, columns) - c) / 2, top, c, r};
}

std::string renderPixels(const Picture& picture, Mode mode, const Placement& place, PixelSize cell) {
    fewThreads();
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, place.columns, place.rows);
    chafa_canvas_config_set_cell_geometry(config, cell.width, cell.height);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_pixel_mode(config, mode == Mode::Kitty   ? CHAFA_PIXEL_MODE_KITTY
                                               : mode == Mode::Iterm ? CHAFA_PIXEL_MODE_ITERM2
                                                                     : CHAFA_PIXEL_MODE_SIXELS);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, picture.rgba.data(),
                                 static_cast<gint>(picture.width), static_cast<gint>(picture.height),
                                 static_cast<gint>(picture.width * 4));
    GString* text = chafa_canvas_print(canvas, pixelTerminalInfo());
    std::string out(text->str, text->len);
    g_string_free(text, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    return out;
}

}  // namespace qzv::slide
