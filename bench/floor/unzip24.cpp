// The floor of READ: one member's bytes from `unzip -p`, its first 24 lines
// written to the terminal in one write(2), then a key awaited.
//
//   qzv_floor_unzip24 ARCHIVE MEMBER
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

extern char** environ;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char unzip[] = "/usr/bin/unzip", p[] = "-p";
    char* args[] = {unzip, p, argv[1], argv[2], nullptr};
    pid_t pid;
    if (posix_spawn(&pid, unzip, &actions, nullptr, args, environ) != 0) return 1;
    close(out[1]);

    // The first 24 lines, each ending CR LF, the screen erased first.
    std::string screen = "\x1b[H\x1b[2J";  // home, erase the screen
    int lines = 0;
    char buf[4096];
    ssize_t n;
    while (lines < 24 && (n = read(out[0], buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n && lines < 24; ++i) {
            if (buf[i] == '\r') continue;
            if (buf[i] == '\n') {
                screen += "\r\n";
                ++lines;
            } else {
                screen += buf[i];
            }
        }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (write(1, screen.data(), screen.size()) < 0) return 1;

    termios saved{};
    const bool terminal = tcgetattr(0, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        cfmakeraw(&raw);
        tcsetattr(0, TCSADRAIN, &raw);
    }
    char key;
    if (read(0, &key, 1) < 0) status = 1;
    if (terminal) tcsetattr(0, TCSADRAIN, &saved);
    return 0;
}
