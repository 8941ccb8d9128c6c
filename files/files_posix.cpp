// The file system on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "files.h"

namespace ktr7::files {
namespace {

// Writes all of text to fd, however the system splits it.
bool WriteAll(int fd, const std::string &text) {
    const char *at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// As many links as the kernel follows in one path before it gives up (ELOOP).
constexpr int kLongestLinkChain = 40;

// What a file of mode is, for the refusal of anything but a regular file.
const char *KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

// The target of the symbolic link at path, from path's folder when it is relative.
std::optional<std::string> LinkTarget(const std::string &path, std::string &why) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            why = LastErrorText();
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2);  // it may have been cut: read it again with more room
    }
    const std::size_t separator = path.rfind('/');
    if ((!target.empty() && target.front() == '/') || separator == std::string::npos) return target;
    return path.substr(0, separator + 1) + target;
}

std::string TemporaryPath(const std::string &path, Temporary temporary) {
    if (temporary == Temporary::kSuffixed) return path + ".tmp";
    const std::size_t separator = path.rfind('/');
    const std::size_t name = separator == std::string::npos ? 0 : separator + 1;
    return path.substr(0, name) + "." + path.substr(name) + "." +
           std::to_string(static_cast<long>(::getpid())) + ".tmp";
}

// The reason of a failed write: a write that stored nothing without an error number counts as
// an I/O error.
std::string WriteErrorText(int error_number) {
    return ErrorText(error_number != 0 ? error_number : EIO);
}

}  // namespace

std::string ErrorText(int error_number) {
    return std::strerror(error_number);
}

std::string LastErrorText() {
    return ErrorText(errno);
}

ReadOutcome ReadWholeFile(const std::string &path, std::string &text, std::string &why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        why = ErrorText(error);
        return error == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kFailed;
    }
    std::string read;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = LastErrorText();  // a folder: EISDIR
            ::close(fd);
            return ReadOutcome::kFailed;
        }
        if (got == 0) break;
        read.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    text = std::move(read);
    return ReadOutcome::kRead;
}

std::optional<std::string> ReplacedFile(const std::string &path, std::string &why) {
    std::string file = path;
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(file.c_str(), &status) != 0) {
            if (errno == ENOENT) return file;  // nothing there yet
            why = LastErrorText();
            return std::nullopt;
        }
        if (S_ISREG(status.st_mode)) return file;
        if (!S_ISLNK(status.st_mode)) {
            why = (file == path ? std::string("it is ") : "'" + file + "' is ") +
                  KindOf(status.st_mode) + ", not a regular file";
            return std::nullopt;
        }
        if (links == kLongestLinkChain) {
            why = ErrorText(ELOOP);
            return std::nullopt;
        }
        std::optional<std::string> target = LinkTarget(file, why);
        if (!target) return std::nullopt;
        file = std::move(*target);
    }
}

std::optional<ReplaceFailure> ReplaceWholeFile(const std::string &path, const std::string &text,
                                               Temporary temporary) {
    std::string refused;
    const std::optional<std::string> file = ReplacedFile(path, refused);
    if (!file) return ReplaceFailure{"", refused};
    const std::string written_path = TemporaryPath(*file, temporary);
    const int fd = ::open(written_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return ReplaceFailure{written_path, LastErrorText()};
    errno = 0;
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    const int write_error = errno;
    errno = 0;
    if (::close(fd) != 0 || !written) {
        const std::string why = WriteErrorText(written ? errno : write_error);
        ::unlink(written_path.c_str());
        return ReplaceFailure{written_path, why};
    }
    if (::rename(written_path.c_str(), file->c_str()) != 0) {
        const std::string why = LastErrorText();
        ::unlink(written_path.c_str());
        return ReplaceFailure{"", why};
    }
    return std::nullopt;
}

std::unique_ptr<FileLock> FileLock::Take(const std::string &path, bool &in_use, std::string &why) {
    in_use = false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = LastErrorText();
        return nullptr;
    }
    // flock's lock belongs to this open file: a second open, in this process too, is refused.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        in_use = error == EWOULDBLOCK;
        why = ErrorText(error);
        return nullptr;
    }
    // Memory running out here must not leave the lock held by a descriptor no one closes.
    try {
        return std::make_unique<FileLock>(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

FileLock::~FileLock() {
    ::close(static_cast<int>(handle_));  // releases the lock
}

}  // namespace ktr7::files
