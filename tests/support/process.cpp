#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char **environ;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// This process's environment without the OSTREL_* variables, with the additions; an addition
// with an empty value takes its variable out.
std::vector<std::string> ChildEnvironment(const Environment &additions) {
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (name.rfind("OSTREL_", 0) == 0 || additions.count(name)) continue;
        env.push_back(variable);
    }
    for (const auto &[name, value] : additions) {
        if (!value.empty()) env.push_back(name + "=" + value);
    }
    return env;
}

std::vector<char *> Pointers(std::vector<std::string> &strings) {
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A bare name is looked up on PATH, as a shell does; a name that is nowhere stays as it is and
// fails to run.
std::string Located(const std::string &path) {
    if (path.find('/') != std::string::npos) return path;
    const char *search = std::getenv("PATH");
    std::string folders = search ? search : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + path;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return path;
}

// Opens path onto target in a child just forked; false when it cannot be opened.
bool OpenOnto(int target, const char *path, int flags) {
    const int fd = open(path, flags, 0644);
    if (fd < 0) return false;
    if (fd != target) {
        dup2(fd, target);
        close(fd);
    }
    return true;
}

// One side's ends of a child's streams (-1: none of this kind): the pseudo-terminal, standard
// input, output and error, and the pipe that carries the error of an exec that failed (closed
// by one that succeeds).
struct Ends {
    int terminal = -1;
    int input = -1;
    int output = -1;
    int errors = -1;
    int report = -1;
};

// In a child just forked: puts its streams in place, resets its signals and executes, with only
// calls that are safe between fork and exec. Never returns.
[[noreturn]] void ExecChild(const Ends &side, const Redirection &redirection, const char *path,
                            char *const argv[], char *const envp[]) {
    if (side.terminal >= 0) {
        setsid();
        ioctl(side.terminal, TIOCSCTTY, 0);
        for (const int target : {0, 1, 2})
            dup2(side.terminal, target);
    }
    if (side.input >= 0) dup2(side.input, 0);
    if (side.output >= 0) dup2(side.output, 1);
    if (side.errors >= 0) dup2(side.errors, 2);
    const bool opened =
        (redirection.input_file.empty() || OpenOnto(0, redirection.input_file.c_str(), O_RDONLY)) &&
        (redirection.output_file.empty() ||
         OpenOnto(1, redirection.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC));
    if (opened) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signal_number = 1; signal_number < NSIG; ++signal_number)
            signal(signal_number, SIG_DFL);
        if (redirection.output_reader_gone && !redirection.sigpipe_default) {
            signal(SIGPIPE, SIG_IGN);
        }
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        execve(path, argv, envp);
    }
    const int error = errno;
    (void)!write(side.report, &error, sizeof error);
    _exit(127);
}

void Close(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// A pipe whose ends this process does not pass on to other children.
bool Pipe(int ends[2]) {
    return pipe2(ends, O_CLOEXEC) == 0;
}

// The pipes or the pseudo-terminal, with this process's ends in mine and the child's in theirs,
// every one closed on exec (the child puts its own in place as duplicates, which stay open); a
// new terminal's settings in settings_before.
bool MakeStreams(const Redirection &redirection, Ends &mine, Ends &theirs,
                 termios &settings_before) {
    int ends[2] = {-1, -1};
    if (!Pipe(ends)) return false;
    mine.report = ends[0];
    theirs.report = ends[1];
    if (redirection.terminal) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(redirection.terminal->width);
        size.ws_row = static_cast<unsigned short>(redirection.terminal->height);
        if (openpty(&mine.terminal, &theirs.terminal, nullptr, nullptr, &size) != 0) return false;
        tcgetattr(mine.terminal, &settings_before);
        fcntl(mine.terminal, F_SETFD, FD_CLOEXEC);
        fcntl(theirs.terminal, F_SETFD, FD_CLOEXEC);
    } else {
        if (redirection.input_file.empty()) {
            if (!Pipe(ends)) return false;
            theirs.input = ends[0];
            mine.input = ends[1];
            // Written as the child takes it, never waiting while its output fills up.
            fcntl(mine.input, F_SETFL, fcntl(mine.input, F_GETFL) | O_NONBLOCK);
        }
        if (redirection.output_file.empty() && !redirection.output_reader_gone) {
            if (!Pipe(ends)) return false;
            mine.output = ends[0];
            theirs.output = ends[1];
        }
        if (!redirection.shared_error) {
            if (!Pipe(ends)) return false;
            mine.errors = ends[0];
            theirs.errors = ends[1];
        }
    }
    if (redirection.output_reader_gone) {
        if (!Pipe(ends)) return false;
        close(ends[0]);  // a pipe without reader: every write to it fails
        theirs.output = ends[1];
    }
    return true;
}

}  // namespace

Child::Child(const std::string &path, const std::vector<std::string> &args, const Environment &env,
             const Redirection &redirection) {
    // This process never dies of a pipe whose reader has gone; children get what they ask for.
    signal(SIGPIPE, SIG_IGN);
    Start(path, args, env, redirection);
}

Child::~Child() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Reap(0);
    }
    for (int *fd : {&terminal_, &input_, &output_fd_, &errors_fd_})
        Close(*fd);
}

void Child::Start(const std::string &path, const std::vector<std::string> &args,
                  const Environment &env, const Redirection &redirection) {
    // Everything the child needs is made before the fork: after it, the child only puts
    // descriptors in place and executes.
    const std::string program = Located(path);
    std::vector<std::string> arg_strings = args;
    std::vector<std::string> env_strings = ChildEnvironment(env);
    const std::vector<char *> argv = Pointers(arg_strings);
    const std::vector<char *> envp = Pointers(env_strings);

    Ends mine, theirs;
    const bool made = MakeStreams(redirection, mine, theirs, settings_before_);
    if (made) pid_ = fork();
    int error = !made || pid_ < 0 ? errno : 0;
    if (made && pid_ == 0)
        ExecChild(theirs, redirection, program.c_str(), argv.data(), envp.data());
    for (int *fd :
         {&theirs.terminal, &theirs.input, &theirs.output, &theirs.errors, &theirs.report})
        Close(*fd);
    terminal_ = mine.terminal;
    input_ = mine.input;
    output_fd_ = mine.terminal >= 0 ? mine.terminal : mine.output;
    errors_fd_ = mine.errors;
    int report = mine.report;
    if (error == 0) {
        ssize_t n = 0;
        while ((n = read(report, &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (n != static_cast<ssize_t>(sizeof error)) error = 0;
    }
    Close(report);
    if (error != 0) {
        failure_ = std::strerror(error);
        if (pid_ > 0) Reap(0);
        pid_ = -1;
    }
}

void Child::Type(const std::string &bytes) {
    const int fd = terminal_ >= 0 ? terminal_ : input_;
    std::size_t written = 0;
    while (fd >= 0 && written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, 100);
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

void Child::Send(const std::string &input) {
    if (terminal_ >= 0) {
        Type(input);
        return;
    }
    pending_input_ += input;
    close_input_when_sent_ = true;
    if (pending_input_.empty()) Close(input_);
}

bool Child::Read(int timeout_ms) {
    if (!Streaming()) {
        if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return false;
    }
    const bool writing = input_ >= 0 && !pending_input_.empty();
    pollfd fds[3] = {
        {output_fd_, POLLIN, 0}, {errors_fd_, POLLIN, 0}, {writing ? input_ : -1, POLLOUT, 0}};
    if (poll(fds, 3, timeout_ms) <= 0) return false;
    bool came = false;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? output_ : errors_).append(buffer, static_cast<std::size_t>(n));
            came = true;
        } else if (n == 0 || errno != EINTR) {
            // The end of the output; a terminal stays open for its settings to be read.
            if (i == 1) {
                Close(errors_fd_);
            } else if (output_fd_ == terminal_) {
                output_fd_ = -1;
            } else {
                Close(output_fd_);
            }
        }
    }
    if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
        const ssize_t n = write(input_, pending_input_.data(), pending_input_.size());
        if (n > 0) pending_input_.erase(0, static_cast<std::size_t>(n));
        if (n < 0 && errno != EAGAIN && errno != EINTR) pending_input_.clear();
        if (pending_input_.empty() && close_input_when_sent_) Close(input_);
    }
    return came;
}

void Child::ReadFor(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        Read(static_cast<int>(left.count()) + 1);
    }
}

bool Child::WaitUntil(const std::function<bool()> &condition, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        Read(10);
    }
    return true;
}

bool Child::WaitForOutput(const std::string &text, std::size_t from, int timeout_ms) {
    return WaitUntil([&] { return output_.find(text, from) != std::string::npos; }, timeout_ms);
}

void Child::Signal(int signal_number) {
    if (pid_ > 0) kill(pid_, signal_number);
}

bool Child::Reap(int options) {
    int status = 0;
    pid_t got = -1;
    while ((got = wait4(pid_, &status, options, &usage_)) < 0 && errno == EINTR) {
    }
    if (got == 0) return false;
    // Without a status (got -1) it was reaped elsewhere; its status stays unknown, -1.
    if (got == pid_)
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return true;
}

bool Child::Running() {
    return pid_ > 0 && !Reap(WNOHANG);
}

int Child::Wait(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Running()) {
        if (timeout_ms >= 0 && Clock::now() > deadline) return -1;
        if (Streaming()) {
            Read(10);
        } else if (timeout_ms < 0) {
            Reap(0);  // nothing left to read or write: only its end to wait for
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    while (Read(0)) {
    }
    return exit_status_;
}

bool Child::Streaming() const {
    return output_fd_ >= 0 || errors_fd_ >= 0 || (input_ >= 0 && !pending_input_.empty());
}

Redirection OnTerminal(TerminalSize size) {
    Redirection redirection;
    redirection.terminal = size;
    return redirection;
}

Redirection InputFrom(const std::string &file) {
    Redirection redirection;
    redirection.input_file = file;
    return redirection;
}

Redirection OutputTo(const std::string &file) {
    Redirection redirection;
    redirection.output_file = file;
    return redirection;
}

Redirection OutputReaderGone() {
    Redirection redirection;
    redirection.output_reader_gone = true;
    return redirection;
}

Redirection OutputToPipelineEnded() {
    Redirection redirection = OutputReaderGone();
    redirection.sigpipe_default = true;
    return redirection;
}

ProcessResult RunProcess(const std::string &path, const std::vector<std::string> &args,
                         const Environment &env, const std::string &input,
                         const Redirection &redirection) {
    Child child(path, args, env, redirection);
    ProcessResult result;
    if (!child.failure().empty()) {
        result.err = child.failure();
        return result;
    }
    child.Send(input);
    result.status = child.Wait(-1);
    result.out = child.output();
    result.err = child.errors();
    result.peak_memory_kib = child.usage().ru_maxrss;  // in KiB on Linux
    return result;
}

}  // namespace testsupport
