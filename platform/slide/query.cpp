// The terminal's answers, picked out of the bytes it sends back, and the
// choice of the show's mode.
#include "query.hpp"

#include <charconv>
#include <vector>

namespace qzv::slide {
namespace {

constexpr char kEsc = '\x1b';

// The numbers of a CSI's parameters ("62;4;22" gives 62 4 22; an empty
// one is 0); nullopt when the text holds anything else.
std::optional<std::vector<int>> numbers(std::string_view text) {
    std::vector<int> out;
    while (true) {
        const std::size_t end = std::min(text.find(';'), text.size());
        int value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + end, value);
        if (end > 0 && (ec != std::errc() || ptr != text.data() + end)) return std::nullopt;
        out.push_back(value);
        if (end == text.size()) return out;
        text.remove_prefix(end + 1);
    }
}

// The second byte of a string a terminal sends, up to ESC backslash: DCS,
// OSC (which may also end with BEL), APC, PM, SOS.
bool opensString(char second) {
    return second == 'P' || second == ']' || second == '_' || second == '^' || second == 'X';
}

}  // namespace

// A byte at a time, so that what is read never depends on how the bytes
// were cut into reads.
void ReplyReader::feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Noise is dropped up to the next Esc without a look at each byte.
        if (noise_ && pending_.empty()) {
            i = bytes.find(kEsc, i);
            if (i == std::string_view::npos) return;
        }
        pending_ += bytes[i];
        while (!pending_.empty()) {
            if (pending_[0] != kEsc) {
                if (!noise_ && typed_.size() < kMostTyped) typed_ += pending_[0];
                pending_.erase(0, 1);
                continue;
            }
            // Noise ends at an Esc, once what follows it is known.
            const bool noise = noise_;
            noise_ = false;
            if (!takeSequence()) {
                // Too long for any answer: noise, up to the next Esc.
                if (pending_.size() > ReplyReader::kLongest) {
                    pending_.clear();
                    noise_ = true;
                } else {
                    noise_ = noise && pending_.size() < 2;
                }
                break;
            }
        }
    }
}

void ReplyReader::timeUp() {
    // What is left is a key cut short, unless it began like an answer.
    const bool answer = noise_ || pending_.rfind("\x1b[?", 0) == 0 || (pending_.size() >= 2 && opensString(pending_[1]));
    if (!answer && typed_.size() + pending_.size() <= kMostTyped) typed_ += pending_;
    // An Esc after a cut-short answer is no part of it: the Esc key.
    if (answer && pending_.size() > 1 && pending_.back() == kEsc && typed_.size() < kMostTyped) typed_ += kEsc;
    pending_.clear();
    noise_ = false;
}

std::string ReplyReader::takeTyped() {
    std::string out;
    out.swap(typed_);
    return out;
}

bool ReplyReader::takeSequence() {
    if (pending_.size() < 2) return false;
    const char second = pending_[1];
    if (second == '[') {
        // CSI: parameter bytes 0x30-0x3f, intermediates 0x20-0x2f, a final
        // byte 0x40-0x7e (or rxvt's '$' ending a key).
        for (std::size_t i = 2; i < pending_.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(pending_[i]);
            if ((c >= 0x40 && c <= 0x7e) || c == '$') {
                const std::string whole = pending_.substr(0, i + 1);
                pending_.erase(0, i + 1);
                if (whole.size() >= 4 && whole[2] == '?' && whole.back() == 'c') {
                    csi(std::string_view(whole).substr(2, whole.size() - 3), 'c');
                } else if (whole.back() == 't' && whole[2] != '?') {
                    csi(std::string_view(whole).substr(2, whole.size() - 3), 't');
                } else if (whole[2] != '?' && typed_.size() + whole.size() <= kMostTyped) {
                    typed_ += whole;  // a key: an arrow, a function key
                }                     // a private report no key sends: noise
                return true;
            }
            if (c < 0x20 || c > 0x3f) {
                // Broken off: noise, up to an Esc that may begin the next.
                pending_.erase(0, c == 0x1b ? i : i + 1);
                return true;
            }
        }
        return false;
    }
    if (second == '\\') {
        pending_.erase(0, 2);  // a string terminator on its own: what it ended was dropped
        return true;
    }
    if (opensString(second)) {
        // A string up to ESC backslash (OSC also up to BEL); an Esc followed
        // by anything else breaks it off, and begins what comes next. Of the
        // strings only the kitty answer "Gi=31;OK", an APC, means anything here.
        std::size_t end = std::string::npos, endLength = 2;
        for (std::size_t i = 2; i < pending_.size() && end == std::string::npos; ++i) {
            if (second == ']' && pending_[i] == '\a') {
                end = i, endLength = 1;
            } else if (pending_[i] == kEsc) {
                if (i + 1 == pending_.size()) return false;
                if (pending_[i + 1] != '\\') {
                    pending_.erase(0, i);
                    return true;
                }
                end = i;
            }
        }
        if (end == std::string::npos) return false;
        const std::string_view body = std::string_view(pending_).substr(2, end - 2);
        if (second == '_' && body.substr(0, 1) == "G" && body.find("i=31") != std::string_view::npos) {
            const std::size_t semi = body.find(';');
            if (semi != std::string_view::npos && body.substr(semi + 1) == "OK") kitty_ = true;
        }
        pending_.erase(0, end + endLength);
        return true;
    }
    // Esc and one more byte: Alt and a key, SS3, or Esc pressed twice.
    if (second == 'O' && pending_.size() < 3) return false;
    const std::size_t length = second == 'O' ? 3 : (second == kEsc ? 1 : 2);
    if (typed_.size() + length <= kMostTyped) typed_ += pending_.substr(0, length);
    pending_.erase(0, length);
    return true;
}

void ReplyReader::csi(std::string_view params, char final) {
    if (final == 'c') {
        const auto values = numbers(params.substr(1));  // after the '?'
        if (!values) return;
        ++attributes_;
        for (std::size_t i = 1; i < values->size(); ++i) sixel_ = sixel_ || (*values)[i] == 4;
        return;
    }
    const auto values = numbers(params);
    if (!values || values->size() != 3 || (*values)[1] <= 0 || (*values)[2] <= 0) return;
    const PixelSize size{(*values)[2], (*values)[1]};
    if ((*values)[0] == 4) textArea_ = size;
    if ((*values)[0] == 6) cell_ = size;
}

bool realCell(PixelSize cell) {
    return cell.width >= 1 && cell.width <= kMostCellWidth && cell.height >= 1 && cell.height <= kMostCellHeight;
}

std::optional<Mode> forcedMode(const char* value) {
    if (value == nullptr) return std::nullopt;
    const std::string_view v(value);
    if (v == "sixel") return Mode::Sixel;
    if (v == "kitty") return Mode::Kitty;
    if (v == "iterm") return Mode::Iterm;
    if (v == "symbols") return Mode::Symbols;
    return std::nullopt;
}

namespace {

bool isIterm(const Surroundings& around) { return around.termProgram == "iTerm.app"; }

}  // namespace

bool worthAsking(const Surroundings& around, bool cellKnown) {
    if (around.forced) return *around.forced != Mode::Symbols && !cellKnown;
    if (around.multiplexer) return false;
    if (isIterm(around)) return !cellKnown;
    return true;
}

Mode chooseMode(const Surroundings& around, const ReplyReader* answers) {
    if (around.forced) return *around.forced;
    if (around.multiplexer) return Mode::Symbols;
    if (isIterm(around)) return Mode::Iterm;
    if (answers == nullptr) return Mode::Symbols;
    if (answers->kitty()) return Mode::Kitty;
    if (answers->sixel()) return Mode::Sixel;
    return Mode::Symbols;
}

}  // namespace qzv::slide
