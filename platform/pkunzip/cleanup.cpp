// The hook run before the extractor dies by a signal: temporaries removed,
// the terminal's mode given back.
#include "cleanup.hpp"

#include <unistd.h>

#include <csignal>

#include "qzvplatform.hpp"

namespace qzv::pkunzip {
namespace {

volatile std::sig_atomic_t gTempCount = 0;
volatile std::sig_atomic_t gRaw = 0;
termios gSaved{};

// Writes ".pkunzip-PID-N" into `buf` without any allocation (for the hook).
void formatTempName(char (&buf)[48], long pid, unsigned index) {
    const char prefix[] = ".pkunzip-";
    std::size_t n = 0;
    for (const char* p = prefix; *p; ++p) buf[n++] = *p;
    auto number = [&](unsigned long v) {
        char digits[24];
        std::size_t k = 0;
        do digits[k++] = static_cast<char>('0' + v % 10);
        while ((v /= 10) != 0);
        while (k > 0) buf[n++] = digits[--k];
    };
    number(static_cast<unsigned long>(pid));
    buf[n++] = '-';
    number(index);
    buf[n] = '\0';
}

}  // namespace

void installCleanup() { platform::installSignalHandling(cleanupNow); }

std::string tempName(unsigned index) {
    char buf[48];
    formatTempName(buf, static_cast<long>(::getpid()), index);
    return buf;
}

void setTempCount(unsigned count) { gTempCount = static_cast<std::sig_atomic_t>(count); }

void setSavedTerminal(const termios* saved) {
    if (saved) {
        gSaved = *saved;
        gRaw = 1;
    } else {
        gRaw = 0;
    }
}

void cleanupNow() {
    if (gRaw) {
        ::tcsetattr(0, TCSADRAIN, &gSaved);
        gRaw = 0;
    }
    char buf[48];
    const long pid = static_cast<long>(::getpid());
    for (std::sig_atomic_t i = 0; i < gTempCount; ++i) {
        formatTempName(buf, pid, static_cast<unsigned>(i));
        ::unlink(buf);
    }
}

}  // namespace qzv::pkunzip
