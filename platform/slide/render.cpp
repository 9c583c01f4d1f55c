// Pictures drawn as text with libchafa, in the colours the terminal has.
#include "render.hpp"

#include <chafa.h>

namespace qzv::slide {
namespace {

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

}  // namespace qzv::slide
