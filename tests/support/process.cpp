#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;

namespace testsupport {
namespace {

// This process's environment without the OSTREL_* variables, with additions; with empty_unsets,
// an addition with an empty value takes its variable out instead.
std::vector<std::string> Environment(const std::map<std::string, std::string> &additions,
                                     bool empty_unsets = false) {
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (name.rfind("OSTREL_", 0) == 0 || additions.count(name)) continue;
        env.push_back(variable);
    }
    for (const auto &[name, value] : additions) {
        if (!(empty_unsets && value.empty())) env.push_back(name + "=" + value);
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

}  // namespace

void ExecInTestEnvironment(const std::string &path, const std::vector<std::string> &args,
                           const std::map<std::string, std::string> &env) {
    std::vector<std::string> env_strings = Environment(env, true);
    std::vector<std::string> arg_strings = args;
    std::vector<char *> envp = Pointers(env_strings);
    std::vector<char *> argv = Pointers(arg_strings);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
}

ProcessResult RunProcess(const std::string &path, const std::vector<std::string> &args,
                         const std::map<std::string, std::string> &env, const std::string &input,
                         const Redirection &redirection) {
    // This process never dies of a pipe whose reader has gone; children get what they ask for.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2], gone[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0 || pipe(gone) != 0) return {};
    close(gone[0]);  // a pipe without reader: every write to it fails
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (redirection.input_file.empty()) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, redirection.input_file.c_str(), O_RDONLY, 0);
    }
    if (redirection.output_reader_gone) {
        posix_spawn_file_actions_adddup2(&actions, gone[1], 1);
    } else if (!redirection.output_file.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, redirection.output_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    }
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], gone[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (!redirection.output_reader_gone) {
        sigset_t default_pipe;
        sigemptyset(&default_pipe);
        sigaddset(&default_pipe, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &default_pipe);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    std::vector<std::string> argv_strings = args;
    std::vector<std::string> env_strings = Environment(env);
    std::vector<char *> argv = Pointers(argv_strings);
    std::vector<char *> envp = Pointers(env_strings);
    pid_t pid = -1;
    // A bare name is looked up on PATH, as a shell does.
    const bool bare = path.find('/') == std::string::npos;
    const int spawned = (bare ? posix_spawnp : posix_spawn)(&pid, path.c_str(), &actions,
                                                            &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    close(gone[1]);
    ProcessResult result;
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        result.err = std::strerror(spawned);
        return result;
    }

    // Feed the input and drain both outputs together, so that no pipe fills up and blocks.
    std::size_t written = 0;
    int in_fd = in[1];
    if (input.empty() || !redirection.input_file.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0},
                         {err_open ? err[0] : -1, POLLIN, 0},
                         {in_fd, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                (i == 0 ? out_open : err_open) = false;
            }
        }
        if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(in_fd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(out[0]);
    close(err[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.peak_memory_kib = usage.ru_maxrss;  // in KiB on Linux
    return result;
}

}  // namespace testsupport
