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

std::optional<ReplaceFailure> ReplaceWholeFile(const std::string &path, const std::string &text,
                                               Temporary temporary) {
    const std::string written_path = TemporaryPath(path, temporary);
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
    if (::rename(written_path.c_str(), path.c_str()) != 0) {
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
        in_use = errno == EWOULDBLOCK;
        why = LastErrorText();
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileLock>(fd);
}

FileLock::~FileLock() {
    ::close(static_cast<int>(handle_));  // releases the lock
}

}  // namespace ktr7::files
