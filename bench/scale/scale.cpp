// How the extraction of a whole archive and a wildcard copy grow with the
// number of files: `pkunzip show` over an archive of N members and of 4N,
// `doscmd /C "COPY *.* B:"` over N files and 4N, each the median of a few
// runs in a fresh folder. Time that grows linearly shows as a ratio near 4.
//
//   qzv_scale BUILD [N] [RUNS]   (default N 2500, RUNS 3)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zipwriter.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Runs argv in `dir` with `env` added, output dropped; its time in ms, or
// -1 when it did not end with status 0.
double timed(const std::vector<std::string>& argv, const fs::path& dir, const std::vector<std::string>& env) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> av, ev;
    for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    for (const auto& e : envStrings) ev.push_back(const_cast<char*>(e.c_str()));
    ev.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, av[0], &fa, nullptr, av.data(), ev.data()) == 0) waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&fa);
    if (status != 0) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

std::string name(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "p%05d.tif", i);
    return buf;
}

// pkunzip show over `count` members of a few bytes each.
double extraction(const std::string& build, const fs::path& root, int count, int runs) {
    std::vector<qzv::test::ZipEntry> entries;
    for (int i = 0; i < count; ++i) entries.push_back({name(i), "picture " + std::to_string(i) + "\n"});
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const fs::path kit = root / ("kit-" + std::to_string(count) + "-" + std::to_string(r));
        fs::create_directories(kit);
        std::ofstream(kit / "show.zip", std::ios::binary) << qzv::test::zipArchive(entries);
        times.push_back(timed({build + "/libexec/qzv/pkunzip", "show"}, kit, {}));
        fs::remove_all(kit);
    }
    return median(times);
}

// COPY *.* B: over `count` files of a few bytes each.
double copying(const std::string& build, const fs::path& root, int count, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const fs::path kit = root / ("copy-" + std::to_string(count) + "-" + std::to_string(r));
        fs::create_directories(kit / "from");
        fs::create_directories(kit / "b");
        for (int i = 0; i < count; ++i) std::ofstream(kit / "from" / name(i)) << "file " << i << "\n";
        times.push_back(timed({build + "/libexec/qzv/doscmd", "/C", "COPY *.* B:"}, kit / "from",
                              {"DOSDRIVE_B=" + (kit / "b").string()}));
        fs::remove_all(kit);
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qzv_scale BUILD [N] [RUNS]\n");
        return 2;
    }
    const std::string build = fs::absolute(argv[1]).string();
    const int n = argc > 2 ? std::atoi(argv[2]) : 2500;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    std::string tmpl = (fs::temp_directory_path() / "qzv-scale-XXXXXX").string();
    const fs::path root = ::mkdtemp(tmpl.data());

    std::printf("Growth with the number of files (median of %d runs, ms; linear is a ratio near 4)\n", runs);
    std::printf("%-28s %8s %10s %8s %10s %7s\n", "", "files", "ms", "files", "ms", "ratio");
    struct Row {
        const char* what;
        double (*measure)(const std::string&, const fs::path&, int, int);
    };
    for (const Row& row : {Row{"pkunzip show (extract all)", extraction}, Row{"doscmd COPY *.* B:", copying}}) {
        const double small = row.measure(build, root, n, runs);
        const double large = row.measure(build, root, 4 * n, runs);
        std::printf("%-28s %8d %10.1f %8d %10.1f %6.2fx\n", row.what, n, small, 4 * n, large,
                    small > 0 ? large / small : 0.0);
    }
    fs::remove_all(root);
    return 0;
}
