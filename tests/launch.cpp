// Starting a program under test in a process of its own.
#include "launch.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace launch {

pid_t start(const Child& child) {
    // Everything the new process needs is made before it exists.
    std::vector<std::string> words = child.command;
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    // A given descriptor among 0-2 is first copied above them, so that none is replaced before
    // it is put in its place (in = 5, out = 0).
    int given[3] = {child.in, child.out, child.err};
    for (int& fd : given) {
        if (fd >= 0 && fd < 3 && (fd = fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) {
            _exit(126);
        }
    }
    for (int fd = 0; fd < 3; ++fd) {
        if (given[fd] >= 0 && dup2(given[fd], fd) < 0) {
            _exit(126);
        }
    }
    if ((!child.directory.empty() && chdir(child.directory.c_str()) != 0) ||
        (child.set_up && !child.set_up())) {
        _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
}

Piped start_piped(Child child) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        return {};
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return {};
    }
    child.in = in[0];
    child.out = out[1];
    Piped piped{start(child), in[1], out[0]};
    close(in[0]);
    close(out[1]);
    if (piped.pid < 0) {
        close(in[1]);
        close(out[0]);
        return {};
    }
    return piped;
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return text;
        }
    }
}

int exit_status(int wait_status) {
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace launch
