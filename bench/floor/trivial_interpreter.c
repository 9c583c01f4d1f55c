/* A trivial command interpreter: INTERP /C LINE starts the trivial program
   named by QZV_BENCH_PROGRAM and waits for it. When QZV_BENCH_STAMPS names a
   file, it appends "START END" there: the monotonic nanoseconds at which its
   main() began and at which the program had ended, so that what the browser
   spends around it can be told apart. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static long long now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
    const long long start = now();
    const char* program = getenv("QZV_BENCH_PROGRAM");
    if (argc != 3 || strcmp(argv[1], "/C") != 0 || !program) return 2;
    char* child[] = {(char*)program, NULL};
    pid_t pid;
    if (posix_spawn(&pid, program, NULL, NULL, child, environ) != 0) return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    const long long end = now();
    const char* stamps = getenv("QZV_BENCH_STAMPS");
    if (stamps) {
        const int fd = open(stamps, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char line[64];
            const int n = snprintf(line, sizeof line, "%lld %lld\n", start, end);
            if (n > 0 && write(fd, line, (size_t)n) < 0) status = 1;
            close(fd);
        }
    }
    return 0;
}
