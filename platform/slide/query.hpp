// What the terminal can show: the questions slide asks it, a pure reader of
// its answers (fed bytes, told when time is up), and the choice of a mode
// from the answers and the environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qzv::slide {

// Primary device attributes: every terminal answers ESC [ ? params c.
inline constexpr std::string_view kAskAttributes = "\x1b[c";
// The second batch, for a terminal that answered the first: the kitty
// graphics query (a 1x1 picture that is never shown), the text area's and
// a cell's size in pixels, and the attributes again, whose answer comes
// last and so ends the read.
inline constexpr std::string_view kAskMore =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // kitty graphics: answers ESC _ G i=31;OK ESC backslash
    "\x1b[14t"                                    // text area in pixels: ESC [ 4 ; height ; width t
    "\x1b[16t"                                    // cell in pixels: ESC [ 6 ; height ; width t
    "\x1b[c";                                     // primary device attributes

struct PixelSize {
    int width = 0;
    int height = 0;
};

// The largest cell a real terminal has, in pixels: a big font on a 4K or 5K
// screen stays well inside it. Whatever a terminal reports beyond it (its
// window size, its answers, are anyone's bytes) is no cell size, and the
// pictures are drawn in characters.
inline constexpr int kMostCellWidth = 64;
inline constexpr int kMostCellHeight = 128;

// True when `cell` is one a real terminal has: 1 to kMostCellWidth pixels
// wide and 1 to kMostCellHeight tall.
bool realCell(PixelSize cell);

// Picks the terminal's answers out of the bytes read after a question.
// Whatever is no answer is what the user typed meanwhile: kept, in order,
// for the key reader (an arrow's whole sequence included). A sequence that
// breaks off into bytes no answer or key holds is dropped, and so is every
// string a terminal sends (DCS, OSC, APC, PM, SOS, up to its end). Answers of
// any number and length are dropped in bounded memory: a sequence is held
// up to kLongest bytes, the typed keys up to kMostTyped.
class ReplyReader {
public:
    static constexpr std::size_t kLongest = 512;
    static constexpr std::size_t kMostTyped = 256;

    void feed(std::string_view bytes);
    // Bytes of a sequence are held, waiting for the rest.
    bool pending() const { return !pending_.empty(); }
    // Time is up with nothing more to come: a key's sequence cut short counts
    // as typed (a lone Esc is the Esc key), an answer's is dropped.
    void timeUp();

    int attributeReplies() const { return attributes_; }
    bool sixel() const { return sixel_; }       // a 4 among the attributes
    bool kitty() const { return kitty_; }       // the kitty query answered OK
    std::optional<PixelSize> cell() const { return cell_; }
    std::optional<PixelSize> textArea() const { return textArea_; }

    // The typed bytes so far; they are handed over once.
    std::string takeTyped();

private:
    // Consumes one whole sequence at the front of pending_; false when it
    // is still cut short.
    bool takeSequence();
    void csi(std::string_view params, char final);

    std::string pending_;
    bool noise_ = false;  // in a sequence given up as too long
    std::string typed_;
    int attributes_ = 0;
    bool sixel_ = false;
    bool kitty_ = false;
    std::optional<PixelSize> cell_;
    std::optional<PixelSize> textArea_;
};

enum class Mode { Symbols, Sixel, Kitty, Iterm };

// SLIDE_GRAPHICS: "sixel", "kitty", "iterm" or "symbols"; nullopt for
// anything else (unset, empty, unknown), which leaves the choice to slide.
std::optional<Mode> forcedMode(const char* value);

// What the environment tells before any question.
struct Surroundings {
    std::optional<Mode> forced;  // SLIDE_GRAPHICS
    std::string term;            // TERM
    std::string termProgram;     // TERM_PROGRAM
    bool multiplexer = false;    // TMUX or STY set: inside tmux or screen
};

// True when the terminal is worth asking: for its pixel modes unless they
// are ruled out or known without asking (forced, inside tmux or screen,
// whose Debian 12 versions show no pixels, iTerm2 by its name); for its
// cell size when a pixel mode is known and `cellKnown` is false.
bool worthAsking(const Surroundings& around, bool cellKnown);

// The mode of the show: a forced one; characters inside tmux or screen;
// iTerm2's images by its name; else kitty's protocol or sixel as the
// answers tell (kitty first: it keeps the colours exact); characters when
// nothing answered.
Mode chooseMode(const Surroundings& around, const ReplyReader* answers);

}  // namespace qzv::slide
