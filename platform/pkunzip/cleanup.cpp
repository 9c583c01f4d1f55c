// The hook run before the extractor dies by a signal: temporaries removed.
#include "cleanup.hpp"

#include <unistd.h>

#include <csignal>

#include "qzvplatform.hpp"

namespace qzv::pkunzip {
namespace {

// Builds the names of the extractor's temporary files from the process ID and an index, and
// unlinks them when a signal ends the run. The count is the only state the hook needs, because the
// names can be formatted again from it.
volatile std::sig_atomic_t gTempCount = 0;

// Writes ".pkunzip-PID-N" into `buf` without any allocation (for the hook).
void formatTempName(char (&buf)[48], long pid, unsigned index) {
    // With 64-bit longs the longest name is 9 + 20 + 1 + 10 characters and a NUL, 41 bytes of the
    // 48.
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

void cleanupNow() {
    char buf[48];
    const long pid = static_cast<long>(::getpid());
    // A file not yet created only makes its unlink fail, so the count may run ahead of the files.
    for (std::sig_atomic_t i = 0; i < gTempCount; ++i) {
        formatTempName(buf, pid, static_cast<unsigned>(i));
        ::unlink(buf);
    }
}

}  // namespace qzv::pkunzip
