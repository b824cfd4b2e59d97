// Benchmark of Tarvelo on class files of 10^4, 10^5 and 10^6 students piped through cat, and
// on one line of 1 GiB made on the fly: wall time, input throughput and peak resident memory,
// next to cat alone on the same bytes; and, when strace is installed, the write calls.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
    double seconds = 0;
    long peak_kib = 0;  // of the last command of the pipeline
};

[[noreturn]] void fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(2);
}

pid_t start(const std::vector<std::string>& words, int in, int out, const fs::path& directory) {
    const pid_t child = fork();
    if (child < 0) {
        fail("fork");
    }
    if (child == 0) {
        std::vector<char*> argv;
        for (const auto& word : words) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        if (chdir(directory.c_str()) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) {
            _exit(126);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Waits for a command; a writer may be ended by SIGPIPE, since Tarvelo never reads what
// follows the last grade.
long finish(pid_t child, bool writer = false) {
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0) {
        fail("wait4");
    }
    const bool piped = writer && WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE;
    if (!piped && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        std::cerr << "a benchmarked command failed: status " << status << "\n";
        std::exit(2);
    }
    return usage.ru_maxrss;
}

// `cat file | command > output`, timed from the start of cat to the end of the command.
Run pipeline(const fs::path& file, const std::vector<std::string>& command, const fs::path& output,
             const fs::path& directory) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const auto begin = std::chrono::steady_clock::now();
    const pid_t cat = start({"cat", file.string()}, null_in, pipe_fds[1], directory);
    const pid_t last = start(command, pipe_fds[0], out, directory);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    finish(cat, true);
    Run run;
    run.peak_kib = finish(last);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    close(null_in);
    close(out);
    return run;
}

// `generated | command > /dev/null`, where this process writes a 1 GiB carnet line.
Run generated_line(const std::vector<std::string>& command, std::uint64_t bytes,
                   const fs::path& directory) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto begin = std::chrono::steady_clock::now();
    const pid_t last = start(command, pipe_fds[0], out, directory);
    close(pipe_fds[0]);
    const std::string block(1 << 16, 'c');
    auto put = [&](const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = write(pipe_fds[1], data, size);
            if (n <= 0) {
                fail("write");
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    };
    put("1\n1\n", 4);
    for (std::uint64_t left = bytes; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        put(block.data(), n);
        left -= n;
    }
    const std::string rest = "\nAna\n1\n2\n3\n4\n5\n";
    put(rest.data(), rest.size());
    close(pipe_fds[1]);
    Run run;
    run.peak_kib = finish(last);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    close(out);
    return run;
}

// A class of `students`: seven lines each, with blank lines and extra words here and there.
std::uintmax_t write_class(const fs::path& file, int students) {
    std::ofstream out(file, std::ios::binary);
    out << students << "\n1\n";
    for (int i = 0; i < students; ++i) {
        out << "C-" << i % 100000 << "\n";
        if (i % 10 == 0) {
            out << "\n";
        }
        out << "Alumno" << i % 1000 << " Apellido\n"
            << i % 11 << " extra\n"
            << (i + 3) % 11 << "\n"
            << (i + 5) % 11 << "\n"
            << (i + 7) % 11 << "\n"
            << (i + 9) % 11 << " fin\n";
    }
    out.close();
    return fs::file_size(file);
}

// Write calls that strace counts for `cat file | tarvelo > output`, or -1 without strace.
long write_calls(const fs::path& file, const std::string& tarvelo, const fs::path& directory) {
    if (std::system("command -v strace > /dev/null 2>&1") != 0) {
        return -1;
    }
    const fs::path report = directory / "strace.txt";
    pipeline(file, {"strace", "-c", "-e", "trace=write", "-o", report.string(), tarvelo},
             directory / "out.txt", directory);
    std::ifstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(" write") != std::string::npos) {
            // % time, seconds, usecs/call, calls, [errors,] syscall
            std::istringstream fields(line);
            std::string time, seconds, per_call, calls;
            fields >> time >> seconds >> per_call >> calls;
            return std::stol(calls);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tarvelo =
        fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::path(argv[0]).parent_path() / "tarvelo")
            .string();
    const fs::path directory =
        fs::temp_directory_path() / ("tarvelo-bench-" + std::to_string(getpid()));
    fs::create_directories(directory);
    std::printf("| students | input MB | tarvelo s | MB/s | peak RSS MiB | us/student | cat s |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
    double first_per_student = 0;
    double last_per_student = 0;
    long first_peak = 0;
    int first_students = 0;
    bool linear_memory = true;
    long calls = 0;
    std::uintmax_t output_bytes = 0;
    for (const int students : {10'000, 100'000, 1'000'000}) {
        const fs::path file = directory / "class.txt";
        const double megabytes = static_cast<double>(write_class(file, students)) / 1e6;
        const Run cat = pipeline(file, {"cat"}, "/dev/null", directory);
        const Run run = pipeline(file, {tarvelo}, "/dev/null", directory);
        const double per_student = run.seconds / students * 1e6;
        std::printf("| %d | %.1f | %.3f | %.0f | %.1f | %.3f | %.3f |\n", students, megabytes,
                    run.seconds, megabytes / run.seconds, static_cast<double>(run.peak_kib) / 1024,
                    per_student, cat.seconds);
        if (first_students == 0) {
            first_per_student = per_student;
            first_peak = run.peak_kib;
            first_students = students;
        } else {
            const double bytes_each =
                static_cast<double>(run.peak_kib - first_peak) * 1024 / (students - first_students);
            std::printf("|  | memory beyond 10^4 students: %.1f bytes a student |||||\n",
                        bytes_each);
            linear_memory = linear_memory && bytes_each < 80;
        }
        last_per_student = per_student;
        if (students == 1'000'000) {
            calls = write_calls(file, tarvelo, directory);
            output_bytes = fs::file_size(directory / "out.txt");
        }
    }
    const Run line = generated_line({tarvelo}, std::uint64_t{1} << 30, directory);
    const Run line_cat = generated_line({"cat"}, std::uint64_t{1} << 30, directory);
    std::printf("\n1 GiB carnet line: tarvelo %.3f s (%.0f MB/s), peak RSS %.1f MiB; cat %.3f s\n",
                line.seconds, 1073.741824 / line.seconds, static_cast<double>(line.peak_kib) / 1024,
                line_cat.seconds);
    const double ratio = last_per_student / first_per_student;
    std::printf("time per student at 10^6 / at 10^4: %.2f (linear when at most 1.5)\n", ratio);
    std::printf("memory grows by the records alone (about 68 bytes a student): %s\n",
                linear_memory ? "yes" : "NO");
    bool writes_ok = true;
    if (calls >= 0) {
        const long limit = static_cast<long>(output_bytes / 4096) + 100;
        writes_ok = calls < limit;
        std::printf("write calls for 10^6 students: %ld for %ju output bytes (limit %ld)\n", calls,
                    output_bytes, limit);
    } else {
        std::printf("write calls: strace is not installed\n");
    }
    fs::remove_all(directory);
    return ratio <= 1.5 && linear_memory && writes_ok && line.peak_kib < 16 * 1024 ? 0 : 1;
}
