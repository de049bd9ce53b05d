/*
 * Writes output through a temporary file that replaces the destination only after its data has
 * been flushed and closed without error. A caller opens, writes to the stream, then commits. Both
 * failed steps and destruction go through discard(), which uses file_ and temporary_ to tell what
 * is left to clean up.
 */
#include "tools/render/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace render {

namespace {

// The mode a plain fopen would give a new file: 0666 less the umask.
mode_t newFileMode() {
    // The umask can only be read by setting it, so it is put back at once. A mask of 022 gives
    // mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

AtomicOutputFile::~AtomicOutputFile() { discard(); }

bool AtomicOutputFile::open(const std::string& destination, std::string& error) {
    discard();
    if (destination.empty()) {
        error = "empty output file name";
        return false;
    }
    // Same folder as the destination, so the final rename never crosses a
    // file system.
    std::string pattern = destination + ".partial-XXXXXX";
    // mkstemp writes the chosen name into its argument, so it needs a writable, null-terminated
    // copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create a file next to '" + destination + "': " + std::strerror(errno);
        return false;
    }
    // Recorded before fdopen, so that discard() can remove the file if that fails.
    temporary_ = name.data();
    destination_ = destination;
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        error = "cannot write '" + temporary_ + "': " + std::strerror(errno);
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

bool AtomicOutputFile::commit(std::string& error) {
    if (file_ == nullptr) {
        error = "no output file open";
        return false;
    }
    bool ok = std::fflush(file_) == 0;
    int err = errno;
    // mkstemp creates the file with mode 0600, which the rename would otherwise carry over to the
    // destination.
    if (ok && ::fchmod(::fileno(file_), newFileMode()) != 0) {
        ok = false;
        err = errno;
    }
    // EINVAL and EROFS mean that the target does not support syncing, which is not a write
    // failure.
    if (ok && ::fsync(::fileno(file_)) != 0 && errno != EINVAL && errno != EROFS) {
        ok = false;
        err = errno;
    }
    // Closes even after an earlier failure, but keeps that first error for the message.
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        err = errno;
    }
    file_ = nullptr;
    if (!ok) {
        error = "cannot write '" + destination_ + "': " + std::strerror(err);
        discard();
        return false;
    }
    if (std::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        error = "cannot create '" + destination_ + "': " + std::strerror(errno);
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void AtomicOutputFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

} // namespace render
