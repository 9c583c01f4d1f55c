// The folder a session gets.
#include "folder.hpp"

#include "log.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace qzvweb {
namespace fs = std::filesystem;

namespace {

// What a session's programs write besides its files (print spools, their
// home): room beside the space of a session's own file system.
constexpr std::uint64_t kRoomForPrograms = 4 * 1024 * 1024;

// Copies the file `from` to the new file `to`. A signal that comes meanwhile
// cuts a read or write short, never the copy.
void copyFile(const std::string& from, const std::string& to) {
    // errno is read when this runs, so each call to it comes right after the call that failed.
    auto fail = [&](const char* what) { throw std::runtime_error(std::string(what) + " " + from + ": " + std::strerror(errno)); };
    qzv::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) fail("cannot read");
    // O_EXCL makes a name that already exists fail the copy instead of being overwritten.
    qzv::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out.valid()) fail("cannot copy");
    // The close is checked as well, since some file systems report a failed write only then.
    // release() gives the descriptor up first, so that it is not closed a second time.
    if (!qzv::copyAll(in.get(), out.get()) || ::close(out.release()) != 0) fail("cannot copy");
}

}  // namespace

SessionFolder makeSessionFolder(const std::string& work, const std::string& id, const std::string& kit,
                                const std::optional<Credentials>& owner, std::uint64_t space) {
    SessionFolder folder;
    folder.path = (fs::path(work) / ("s-" + id)).string();
    // Stands before the try: when s-ID already exists this throws without the removal below, and
    // the folder found there is left alone.
    if (::mkdir(folder.path.c_str(), 0700) != 0) throw std::runtime_error("cannot make " + folder.path + ": " + std::strerror(errno));
    try {
        if (space && ::geteuid() == 0) {
            // Room for the kit, the space, and the programs' own files in
            // home and tmp; files few enough that their count stays small too.
            std::uint64_t kitBytes = 0;
            // The same test as in the copying loop further down, so the size covers just what is
            // copied: files directly in the kit, none from its subfolders.
            for (const auto& entry : fs::directory_iterator(kit))
                if (entry.is_regular_file()) kitBytes += entry.file_size();
            // With 10 MiB of space and a kit of 2 MiB, size is 10485760 + 2097152 + 4194304 =
            // 16777216 bytes.
            const std::string options = "size=" + std::to_string(space + kitBytes + kRoomForPrograms) +
                                        ",nr_inodes=16384,mode=0700";
            if (::mount("tmpfs", folder.path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
                throw std::runtime_error("cannot give " + folder.path + " a file system of its own: " + std::strerror(errno));
        }
        // Opened only after the mount: a descriptor taken earlier would stay on the folder that
        // the mount covers, and files reached through it would not be the session's.
        auto handle = std::make_shared<qzv::UniqueFd>(::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!handle->valid()) throw std::runtime_error("cannot open " + folder.path);
        for (const char* sub : kSessionSubfolders)
            if (::mkdirat(handle->get(), sub, 0755) != 0) throw std::runtime_error(std::string("cannot make ") + sub);
        // Needs the kit subfolder made just above.
        for (const auto& entry : fs::directory_iterator(kit))
            if (entry.is_regular_file())
                copyFile(entry.path().string(), folder.at("kit") + "/" + entry.path().filename().string());
        // Comes after the last copy, as only what exists by now changes hands. The prints folder
        // is made later and outside this tree, so it stays the server's.
        if (owner && !giveTree(folder.path, *owner)) throw std::runtime_error("chown");
        folder.handle = std::move(handle);
        folder.prints = (fs::path(work) / ("p-" + id)).string();
        if (::mkdir(folder.prints.c_str(), 0700) != 0) throw std::runtime_error("cannot make " + folder.prints + ": " + std::strerror(errno));
        folder.printsHandle = std::make_shared<qzv::UniqueFd>(::open(folder.prints.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.printsHandle->valid()) throw std::runtime_error("cannot open " + folder.prints);
    } catch (...) {
        // folder.handle may still be open here when a prints step failed; the detaching unmount in
        // removeTree works in spite of that. prints is empty until its own step is reached.
        removeTree(folder.path);
        if (!folder.prints.empty()) removeTree(folder.prints);
        throw;
    }
    return folder;
}

bool giveTree(const std::string& dir, const Credentials& who) {
    std::error_code ec;
    // Links to folders are not followed, and lchown changes a link itself, not its target. An
    // error ends the walk without throwing, which is why ec is looked at once more after the loop.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (::lchown(it->path().c_str(), who.first, who.second) != 0) return false;
    }
    return !ec && ::lchown(dir.c_str(), who.first, who.second) == 0;
}

bool removeTree(const std::string& dir) {
    // A session's own file system goes whole (not a mount point, or not
    // root: nothing happens).
    ::umount2(dir.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW);
    std::error_code ec;
    // After an unmount only the empty folder beneath is left for this. A `dir` that does not exist
    // is no error and gives true.
    fs::remove_all(dir, ec);
    if (!ec) return true;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Done before the increment steps into the folder, so closed folders inside closed ones
        // are reached too: with a/b both at mode 0, a is opened, entered, and then b is opened.
        // Links are left out because chmod would change their target.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(dir.c_str(), 0700);
    fs::remove_all(dir, ec);
    if (!ec) return true;
    logLine("could not remove " + dir + ": " + ec.message());
    return false;
}

int cleanWorkFolder(const std::string& work) {
    if (::mkdir(work.c_str(), 0711) != 0 && errno != EEXIST) throw std::runtime_error("cannot make " + work);
    struct stat st{};
    // lstat, so that a link in the folder's place is refused. This must hold before the loop
    // below, which deletes everything it finds.
    if (::lstat(work.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw std::runtime_error(work + " is not a folder of this user's");
    ::chmod(work.c_str(), 0711);
    int removed = 0;
    // Entries go whatever their name, those of live sessions too, so this has to run before the
    // first session folder is made.
    for (const auto& entry : fs::directory_iterator(work)) {
        removeTree(entry.path().string());
        ++removed;
    }
    return removed;
}

}  // namespace qzvweb
