#include "trace_file.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#endif

namespace ostrel {

#ifndef _WIN32
namespace {

bool WriteAll(int fd, const char *data, std::size_t size, int &error) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace
#endif

TraceFile::TraceFile(Handle handle) : handle_(handle) {}

TraceFile::~TraceFile() {
#ifdef _WIN32
    std::fclose(handle_);
#else
    ::close(handle_);
#endif
}

// A plain open of a FIFO blocks until some process opens it for reading, possibly forever; with
// O_NONBLOCK the open fails at once instead (ENXIO). Once open, the file is switched back to
// blocking writes, so that a reader slower than the adapter loses no line.
std::unique_ptr<TraceFile> TraceFile::Open(const std::string &path, std::string &why) {
#ifdef _WIN32
    // Binary: the same bytes as on any other system, lines ending in \n alone.
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        why = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<TraceFile>(file);
#else
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        const bool fifo = ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
        why = error == ENXIO && fifo ? "no process has the FIFO open for reading"
                                     : std::strerror(error);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TraceFile>(fd);
#endif
}

bool TraceFile::Write(const std::string &text, std::string &why) {
#ifdef _WIN32
    if (std::fwrite(text.data(), 1, text.size(), handle_) == text.size() &&
        std::fflush(handle_) == 0)
        return true;
    why = std::strerror(errno);
    return false;
#else
    // A write to a FIFO or socket whose reader has gone raises SIGPIPE, which would end the host.
    // The signal is blocked in this thread for the write, and one the write raised is taken back
    // before it is unblocked; one that was waiting already stays for the host.
    sigset_t pipe_signal;
    sigset_t previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    sigset_t waiting;
    sigemptyset(&waiting);
    sigpending(&waiting);
    const bool was_waiting = sigismember(&waiting, SIGPIPE) == 1;
    int error = 0;
    const bool written = WriteAll(handle_, text.data(), text.size(), error);
    if (!written && error == EPIPE && !was_waiting) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!written) why = std::strerror(error);
    return written;
#endif
}

}  // namespace ostrel
