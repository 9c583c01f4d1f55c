// The hook run before the extractor dies by a signal: temporaries removed,
// the terminal's mode given back.
#include "cleanup.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "qzvplatform.hpp"

namespace qzv::pkunzip {
namespace {

volatile std::sig_atomic_t gTempCount = 0;
volatile std::sig_atomic_t gRaw = 0;
termios gSaved{};
termios gRawMode{};
const char* volatile gPrompt = nullptr;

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

void writeText(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(1, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// A stop from the terminal or from outside: the user's mode first, then
// the stop itself (the default action, unblocked for the moment).
void onStop(int sig) {
    const int savedErrno = errno;
    if (gRaw) ::tcsetattr(0, TCSADRAIN, &gSaved);
    struct sigaction dfl {}, ours {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::raise(sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // Continued.
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    ::sigaction(sig, &ours, nullptr);
    errno = savedErrno;
}

// Continued (after any stop, SIGSTOP too): the key wait's mode again, and
// its prompt, which the shell may have written over.
void onContinue(int) {
    const int savedErrno = errno;
    if (gRaw) {
        ::tcsetattr(0, TCSADRAIN, &gRawMode);
        if (const char* prompt = gPrompt) {
            writeText("\r\x1b[K");
            writeText(prompt);
        }
    }
    errno = savedErrno;
}

}  // namespace

void installCleanup() {
    platform::installSignalHandling(cleanupNow);
    struct sigaction sa {};
    sa.sa_flags = SA_RESTART;
    sigfillset(&sa.sa_mask);
    sa.sa_handler = onStop;
    ::sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = onContinue;
    ::sigaction(SIGCONT, &sa, nullptr);
}

std::string tempName(unsigned index) {
    char buf[48];
    formatTempName(buf, static_cast<long>(::getpid()), index);
    return buf;
}

void setTempCount(unsigned count) { gTempCount = static_cast<std::sig_atomic_t>(count); }

void setSavedTerminal(const termios* saved, const termios* raw, const char* prompt) {
    if (saved) {
        gSaved = *saved;
        gRawMode = raw ? *raw : *saved;
        gPrompt = prompt;
        gRaw = 1;
    } else {
        gRaw = 0;
        gPrompt = nullptr;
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
