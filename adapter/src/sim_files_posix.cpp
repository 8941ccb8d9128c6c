/*
 * Implements the simulator's file helpers on POSIX: whole-file reads, replacement through a
 * temporary file that is synced and renamed over the target, and an exclusive flock held through
 * an open descriptor. Calls interrupted by a signal are retried, and errno becomes the text the
 * caller reports.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim_files.h"

namespace ostrel {
namespace {

// Writes all of text to fd, however the system splits it.
bool WriteAll(int fd, const std::string &text) {
    const char *at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        // A write interrupted by a signal is retried. A write of zero bytes counts as a failure,
        // so the loop cannot spin without progress.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

ReadOutcome ReadWholeFile(const std::string &path, std::string &text, std::string &why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        // Only ENOENT is kMissing, so a caller can tell an absent file from one that exists but
        // cannot be opened.
        return errno == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kFailed;
    }
    std::string read;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::strerror(errno);  // a folder: EISDIR
            ::close(fd);
            return ReadOutcome::kFailed;
        }
        if (got == 0) break;
        read.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // text is replaced only after the whole file has been read, so a failed read leaves the
    // caller's text unchanged.
    text = std::move(read);
    return ReadOutcome::kRead;
}

std::string ReplaceWholeFile(const std::string &path, const std::string &text) {
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return temporary + ": " + std::strerror(errno);
    // fsync before the rename puts the new contents on the disk before they take the old file's
    // place.
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    // errno is saved before close can overwrite it. A failed write or fsync reports this saved
    // cause; a failed close alone reports its own.
    const int write_error = errno;
    if (::close(fd) != 0 || !written) {
        const std::string why = std::strerror(written ? errno : write_error);
        ::unlink(temporary.c_str());
        return temporary + ": " + why;
    }
    // On a failed rename, path keeps its old contents and the temporary file is removed.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(temporary.c_str());
        return why;
    }
    return {};
}

std::unique_ptr<FileLock> FileLock::Take(const std::string &path, bool &in_use, std::string &why) {
    in_use = false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    // flock's lock belongs to this open file: a second open, in this process too, is refused.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // EWOULDBLOCK means another holder has the lock. Any other error is a plain failure, with
        // in_use left false.
        in_use = errno == EWOULDBLOCK;
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // The descriptor now belongs to the FileLock, whose destructor closes it.
    return std::make_unique<FileLock>(fd);
}

FileLock::~FileLock() {
    ::close(static_cast<int>(handle_));  // releases the lock
}

}  // namespace ostrel
