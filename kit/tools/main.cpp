// qzvkitwriter: writes the members of the demo kit's archive "prod" from the
// kit's sources and packs them with Info-ZIP zip, in catalogue order.
//
//   qzvkitwriter --releases DIR --help DIR --stage DIR --archive FILE [--all]
//
// DIR/<member>.txt is the source of each release, the help directory holds
// helpfile.txt, prinhelp.txt and copyhelp.txt. The members are written into
// the stage directory (emptied first) and packed into FILE. A missing release
// is a warning, or with --all an error naming every missing member.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kitwriter.hpp"

// POSIX leaves this declaration to the program; pack copies the child's environment from it.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Every member carries the same date, 2 April 1990, 09:00 UTC, so that the
// archive is the same byte for byte on every build.
constexpr std::time_t kMemberTime = 639046800;

// These follow the releases in the archive, in this order, and a missing one is an error even
// without --all.
constexpr const char* kHelpMembers[] = {"helpfile", "prinhelp", "copyhelp"};

// An empty path means the option was not given, which parseOptions refuses for all four.
struct Options {
    fs::path releases, help, stage, archive;
    bool all = false;
};

// Wrong usage exits with 2, while a failure in the work itself makes main return 1.
[[noreturn]] void usage() {
    std::cerr << "usage: qzvkitwriter --releases DIR --help DIR --stage DIR --archive FILE [--all]\n";
    std::exit(2);
}

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read the
        // value as an option. An option at the very end has no value and ends in usage().
        auto value = [&]() -> fs::path {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--releases") o.releases = value();
        else if (a == "--help") o.help = value();
        else if (a == "--stage") o.stage = value();
        else if (a == "--archive") o.archive = value();
        else if (a == "--all") o.all = true;
        else usage();
    }
    if (o.releases.empty() || o.help.empty() || o.stage.empty() || o.archive.empty()) usage();
    return o;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path.string() + ": cannot read: " + std::strerror(errno));
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeMember(const fs::path& path, const std::string& bytes) {
    {
        // The inner block closes the stream before the date is set; a write after utimensat would
        // replace the fixed date with the current time.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        // Flushing here brings out errors, such as a full disk, that buffered output would
        // otherwise hide until the stream closes.
        if (!out.flush()) throw std::runtime_error(path.string() + ": cannot write");
    }
    const struct timespec times[2] = {{kMemberTime, 0}, {kMemberTime, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error(path.string() + ": cannot set its date: " + std::strerror(errno));
    }
}

// Runs zip on the staged members, no shell involved; zip's own option
// variables are cleared and the time zone fixed, so that dates stay as set.
void pack(const fs::path& archive, const std::vector<fs::path>& members) {
    // zip writes to a name beside the archive, and only a finished file is renamed over it, so a
    // failed run leaves the previous archive as it was.
    const fs::path partial = archive.string() + ".partial";
    // zip adds to an archive that already exists, so a partial file left by a broken run would
    // carry its old members into this one.
    fs::remove(partial);
    // -X leaves out extra file attributes such as user IDs, -j drops the stage directory from the
    // names, -D makes no directory entries and -q keeps zip quiet.
    std::vector<std::string> args = {"zip", "-X", "-j", "-q", "-D", partial.string()};
    for (const auto& m : members) args.push_back(m.string());
    // These pointers lead into the strings of args, so args must not change from here until zip is
    // started; envp depends on env in the same way.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v = *e;
        // The inherited TZ is dropped so that the TZ=UTC added below is the only one. zip stores
        // local times, and another zone would change the archive's bytes.
        if (v.starts_with("TZ=") || v.starts_with("ZIP=") || v.starts_with("ZIPOPT=")) continue;
        env.emplace_back(v);
    }
    env.emplace_back("TZ=UTC");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp returns the error number itself instead of setting errno, hence strerror(rc).
    const int rc = posix_spawnp(&pid, "zip", nullptr, nullptr, argv.data(), envp.data());
    if (rc != 0) throw std::runtime_error(std::string("cannot start zip: ") + std::strerror(rc));
    int status = 0;
    // A signal may interrupt the wait before zip has ended; then it is simply repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fs::remove(partial);
        throw std::runtime_error("zip failed making " + archive.string());
    }
    fs::rename(partial, archive);
}

// Works in two stages: first every source is read and converted in memory, with the faults
// collected, and only if there are none are the stage directory and the archive touched.
int run(const Options& o) {
    std::vector<std::string> errors;
    std::vector<std::string> missing;
    std::vector<std::pair<std::string, std::string>> documents;  // member, bytes

    // Used to catch stray or misspelt sources: a .txt file whose stem is no catalogue member is an
    // error, while files with other extensions are ignored.
    std::set<std::string> members;
    for (const auto& item : qzv::Catalogue) members.emplace(item.member);
    for (const auto& entry : fs::directory_iterator(o.releases)) {
        const auto name = entry.path().filename();
        if (name.extension() == ".txt" && !members.contains(name.stem().string())) {
            errors.push_back(entry.path().string() + ": no release of the catalogue has this member name");
        }
    }

    // Converts one source and keeps its bytes, or notes the fault and returns, so that one run
    // reports the faults of all sources. A document is added only when its conversion succeeded.
    auto encode = [&](const fs::path& path, const std::string& member, auto convert) {
        try {
            documents.emplace_back(member, convert(readFile(path)));
        } catch (const qzv::kit::SourceError& e) {
            errors.push_back(path.string() + (e.line() > 0 ? ":" + std::to_string(e.line()) : "") + ": " + e.what());
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    };
    // The order of this loop becomes the order of documents, of the staged files and of zip's
    // arguments.
    for (const auto& item : qzv::Catalogue) {
        const auto path = o.releases / (std::string(item.member) + ".txt");
        if (!fs::exists(path)) {
            missing.emplace_back(item.member);
            continue;
        }
        encode(path, std::string(item.member),
               [&](const std::string& s) { return qzv::kit::releaseDocument(item, s); });
    }
    for (const char* member : kHelpMembers) {
        encode(o.help / (std::string(member) + ".txt"), member,
               [](const std::string& s) { return qzv::kit::encodeDocument(s); });
    }

    if (!missing.empty()) {
        std::string names;
        for (const auto& m : missing) names += " " + m;
        if (o.all) {
            errors.push_back("the kit needs all " + std::to_string(qzv::kItems) + " releases; " +
                             std::to_string(missing.size()) + " missing in " + o.releases.string() + ":" + names);
        } else {
            std::cerr << "qzvkitwriter: warning: " << missing.size() << " of " << qzv::kItems
                      << " releases not written yet, left out of the archive:" << names << "\n";
        }
    }
    if (!errors.empty()) {
        for (const auto& e : errors) std::cerr << "qzvkitwriter: " << e << "\n";
        return 1;
    }

    fs::create_directories(o.stage);
    // Everything in the stage directory goes, subdirectories included, so --stage must name a
    // directory that holds nothing else worth keeping.
    for (const auto& entry : fs::directory_iterator(o.stage)) fs::remove_all(entry.path());
    std::vector<fs::path> staged;
    for (const auto& [member, bytes] : documents) {
        // The staged file has the bare member name, without .txt, and that is the name it gets in
        // the archive.
        staged.push_back(o.stage / member);
        writeMember(staged.back(), bytes);
    }
    // A bare file name has no parent path, and then there is no directory to create.
    if (o.archive.has_parent_path()) fs::create_directories(o.archive.parent_path());
    pack(o.archive, staged);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(parseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "qzvkitwriter: " << e.what() << "\n";
        return 1;
    }
}
