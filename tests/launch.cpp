// Starting a program under test in a process of its own.
#include "launch.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    return text;
}

int exit_status(int wait_status) {
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace launch
