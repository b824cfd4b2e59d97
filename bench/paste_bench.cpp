// Benchmark of a 1 MB reply pasted at a terminal: Tarvelo on a pseudo-terminal set the usual
// way (line input, echo), where its line editor takes the reply; the time from the paste to
// the next prompt, the echo drained meanwhile. With --baseline it runs another build's
// Tarvelo alternately on the same paste and gives the median of the paired ratios.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench.hpp"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(2);
}

// One run: the count and the option typed, then the carnet pasted; seconds from the paste
// to the name's prompt.
double paste(const std::string& tarvelo, const std::string& reply, const fs::path& directory) {
    int master = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        fail("forkpty");
    }
    if (child == 0) {
        setenv("TERM", "xterm", 1);
        if (chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        execl(tarvelo.c_str(), tarvelo.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    std::size_t sent = 0;
    std::string typing;
    auto until = [&](const char* wanted) {
        while (shown.find(wanted) == std::string::npos) {
            pollfd fds[1] = {
                {master, static_cast<short>(POLLIN | (sent < typing.size() ? POLLOUT : 0)), 0}};
            if (poll(fds, 1, 20000) <= 0) {
                fail("the program did not show its prompt");
            }
            char buffer[1 << 16];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got < 0 && errno != EAGAIN) {
                fail("the program ended early");
            }
            if (got > 0) {
                shown.append(buffer, static_cast<std::size_t>(got));
                // Keep only the tail: the echo of a megabyte is not searched again and again.
                if (shown.size() > 4096) {
                    shown.erase(0, shown.size() - 4096);
                }
            }
            if (sent < typing.size()) {
                const ssize_t put = write(master, typing.data() + sent, typing.size() - sent);
                sent += put > 0 ? static_cast<std::size_t>(put) : 0;
            }
        }
        shown.clear();
    };
    until("estudiantes: ");
    typing = "1\n";
    sent = 0;
    until("desea: ");
    typing = "1\n";
    sent = 0;
    until("Carnet: ");
    typing = reply + "\n";
    sent = 0;
    const auto begin = std::chrono::steady_clock::now();
    until("Nombre: ");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(master);
    return seconds;
}

using bench::median;

}  // namespace

int main(int argc, char** argv) {
    const bench::Arguments given = bench::arguments(argc, argv, "paste_bench");
    const std::string& tarvelo = given.tarvelo;
    const std::string& baseline = given.baseline;
    const int runs = given.runs;
    const fs::path directory =
        fs::temp_directory_path() / ("paste-bench-" + std::to_string(getpid()));
    fs::create_directories(directory);
    const std::string reply(1 << 20, 'a');
    std::vector<double> mine;
    std::vector<double> theirs;
    std::vector<double> ratios;
    for (int run = 0; run < runs; ++run) {
        mine.push_back(paste(tarvelo, reply, directory));
        if (!baseline.empty()) {
            theirs.push_back(paste(baseline, reply, directory));
            ratios.push_back(mine.back() / theirs.back());
        }
    }
    fs::remove_all(directory);
    std::printf("1 MB pasted as one reply at a terminal: %.3f s (median of %d)\n", median(mine),
                runs);
    if (!baseline.empty()) {
        std::printf("baseline: %.3f s; paired ratio %.2f\n", median(theirs), median(ratios));
    }
    return median(mine) < 1.0 ? 0 : 1;
}
