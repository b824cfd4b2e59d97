// Benchmark of Tarvelo on class files of 10^4 to 3 x 10^6 students piped through cat, its
// output read by another cat, as by a pager or the next program of a pipeline; and on one
// line of 1 GiB made on the fly: wall time, peak resident memory and, when strace is
// installed, the write calls. Each size runs alternately with the byte-moving floor (a program
// that moves the same bytes and computes nothing); with --baseline also with another build's
// programs, Tarvelo and the five small programs; with --wine, then the same for the Windows
// build under Wine. Ratios are medians of paired runs.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench.hpp"
#include "launch.hpp"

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
    launch::Child child;
    child.command = words;
    child.directory = directory.string();
    child.in = in;
    child.out = out;
    const pid_t pid = launch::start(child);
    if (pid < 0) {
        fail("fork");
    }
    return pid;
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

// `cat file | command > output`, timed from the start of cat to the end of the command; with
// `read_by_cat`, `cat file | command | cat > output`, to the end of the last cat.
Run pipeline(const fs::path& file, const std::vector<std::string>& command, const fs::path& output,
             const fs::path& directory, bool read_by_cat = false) {
    int in_fds[2];
    int out_fds[2] = {-1, -1};
    if (pipe2(in_fds, O_CLOEXEC) != 0 || (read_by_cat && pipe2(out_fds, O_CLOEXEC) != 0)) {
        fail("pipe");
    }
    const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const auto begin = std::chrono::steady_clock::now();
    const pid_t cat = start({"cat", file.string()}, null_in, in_fds[1], directory);
    const pid_t last = start(command, in_fds[0], read_by_cat ? out_fds[1] : out, directory);
    const pid_t reader = read_by_cat ? start({"cat"}, out_fds[0], out, directory) : -1;
    for (const int fd : {in_fds[0], in_fds[1], out_fds[0], out_fds[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    finish(cat, true);
    Run run;
    run.peak_kib = finish(last);
    if (read_by_cat) {
        finish(reader);
    }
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

// The write calls of `cat file | tarvelo > output`, as strace counts them in all its threads: those
// to standard output, those to "notas.txt", and the smallest block written to the file but its
// last.
struct Writes {
    long screen = 0;
    long file = 0;
    long smallest_file_block = 0;
};

std::optional<Writes> write_calls(const fs::path& file, const std::string& tarvelo,
                                  const fs::path& directory) {
    if (std::system("command -v strace > /dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    const fs::path report = directory / "strace.txt";
    pipeline(file,
             {"strace", "-f", "-e", "trace=openat,write", "-e", "abbrev=all", "-e", "signal=none",
              "-s", "0", "-o", report.string(), tarvelo},
             directory / "out.txt", directory);
    std::ifstream in(report);
    std::string line;
    Writes writes;
    std::string file_fd = "none";
    std::vector<long> blocks;
    while (std::getline(in, line)) {
        // Each line starts with its thread's number (standard output has one of its own).
        line.erase(0, std::min(line.find_first_not_of("0123456789 "), line.size()));
        // notas.txt itself, or the new file beside it that takes its place.
        if (line.rfind("openat(", 0) == 0 && line.find("\"notas.txt") != std::string::npos &&
            line.find("O_WRONLY") != std::string::npos) {
            file_fd = line.substr(line.rfind("= ") + 2) + ",";
        } else if (line.rfind("write(1,", 0) == 0) {
            ++writes.screen;
        } else if (line.rfind("write(" + file_fd, 0) == 0) {
            ++writes.file;
            blocks.push_back(std::stol(line.substr(line.rfind(", ") + 2)));
        }
    }
    if (blocks.size() > 1) {
        writes.smallest_file_block = *std::min_element(blocks.begin(), blocks.end() - 1);
    }
    return writes;
}

using bench::median;
using bench::paired;
using bench::Paired;

// One program's typical dialogue, as a file to feed it.
struct Dialogue {
    const char* name;
    const char* text;
};

const Dialogue kDialogues[] = {
    {"tarvelo", "1\n1\nA-17\nAna\n7\n9\n10\n6\n5\n"},
    {"brudanza", "Juan Perez\n30\nCasado\n180\n75\n5\n3\n1990\n1500.50\n40\n"},
    {"quilomar", "2.5\n"},
    {"galdeco", "3 9 5\n"},
    {"fernalda", "2.5 3\n"},
    {"morvisca", "3661\n"},
};

// The start-up table: each program's whole run of one small dialogue (started by `launcher`
// where it is not empty), beside the careful C program of the same dialogue (NAME_c, through
// stdio, linked to the C library alone, in `c_folder`) and, where given, beside another
// build's program. Start-up is almost all of it: many runs, each timed alone. The goal: at most
// the C program's time.
bool start_up_table(const bench::Arguments& given, const fs::path& directory,
                    const fs::path& c_folder, const std::string& launcher,
                    const std::string& suffix, int runs) {
    const fs::path mine = fs::path(given.tarvelo).parent_path();
    const fs::path theirs = fs::path(given.baseline).parent_path();
    const bool against = !given.baseline.empty();
    std::printf("\n| program | s | C s | program / C |%s\n|---|---:|---:|---:|%s\n",
                against ? " baseline s | program / baseline |" : "", against ? "---:|---:|" : "");
    bool ok = true;
    for (const Dialogue& dialogue : kDialogues) {
        const fs::path input = directory / "dialogue.txt";
        std::ofstream(input, std::ios::binary) << dialogue.text;
        auto command = [&](const fs::path& program) {
            std::vector<std::string> words;
            if (!launcher.empty()) {
                words.push_back(launcher);
            }
            words.push_back(program.string());
            return words;
        };
        auto time = [&](const fs::path& program) {
            return pipeline(input, command(program), "/dev/null", directory).seconds;
        };
        const fs::path ours = mine / (std::string(dialogue.name) + suffix);
        const fs::path c = c_folder / (std::string(dialogue.name) + "_c" + suffix);
        const Paired to_c = paired(runs, [&](bool own) { return time(own ? ours : c); });
        std::printf("| %s | %.5f | %.5f | %.2f |", dialogue.name, to_c.ours, to_c.theirs,
                    to_c.ratio);
        ok = ok && to_c.ratio <= 1.0;
        if (against) {
            const fs::path other = theirs / (std::string(dialogue.name) + suffix);
            const Paired to_baseline =
                paired(runs, [&](bool own) { return time(own ? ours : other); });
            std::printf(" %.5f | %.2f |", to_baseline.theirs, to_baseline.ratio);
            ok = ok && to_baseline.ratio <= 1.05;
        }
        std::printf("\n");
    }
    return ok;
}

// The Wine table: the Windows Tarvelo, started by `given.wine`, beside the Windows floor built
// with it (tarvelo_floor.exe: the same bytes moved and notas.txt stored as Tarvelo stores it)
// on the same class files, through the same pipes; with a baseline, also beside another build's
// Tarvelo; then the start-up table of the six programs against the C programs built with it.
// The goals: at most 1.25 times the floor, and the C programs' time.
bool wine_table(const bench::Arguments& given, const fs::path& directory) {
    const std::string floor =
        (fs::path(given.tarvelo).parent_path() / "tarvelo_floor.exe").string();
    const bool against = !given.baseline.empty();
    std::printf(
        "| students | input MB | tarvelo.exe s | floor s | tarvelo.exe / floor | pairs' range "
        "|%s\n",
        against ? " baseline s | tarvelo.exe / baseline |" : "");
    std::printf("|---:|---:|---:|---:|---:|---:|%s\n", against ? "---:|---:|" : "");
    bool ok = true;
    for (const int students : {10'000, 100'000, 1'000'000, 3'000'000}) {
        const fs::path file = directory / "class.txt";
        const double megabytes = static_cast<double>(write_class(file, students)) / 1e6;
        auto run = [&](const std::vector<std::string>& program) {
            std::vector<std::string> words = {given.wine};
            words.insert(words.end(), program.begin(), program.end());
            return pipeline(file, words, "/dev/null", directory, true).seconds;
        };
        // The Wine server started, the programs in the page cache, and the bytes that Tarvelo
        // gives for this input, for the floor to move.
        pipeline(file, {given.wine, given.tarvelo}, directory / "floor-output", directory);
        fs::copy_file(directory / "notas.txt", directory / "floor-records",
                      fs::copy_options::overwrite_existing);
        sync();
        const std::vector<std::string> floor_command = {floor, "floor-output", "floor-records"};
        const Paired to_floor = paired(given.runs, [&](bool mine) {
            return run(mine ? std::vector<std::string>{given.tarvelo} : floor_command);
        });
        std::printf("| %d | %.1f | %.3f | %.3f | %.2f | %.2f-%.2f |", students, megabytes,
                    to_floor.ours, to_floor.theirs, to_floor.ratio, to_floor.lowest,
                    to_floor.highest);
        if (against) {
            const Paired to_baseline = paired(given.runs, [&](bool mine) {
                return run({mine ? given.tarvelo : given.baseline});
            });
            std::printf(" %.3f | %.2f |", to_baseline.theirs, to_baseline.ratio);
            ok = ok && to_baseline.ratio <= 1.0;
        }
        std::printf("\n");
        ok = ok && to_floor.ratio <= 1.25;
    }
    return start_up_table(given, directory, fs::path(given.tarvelo).parent_path(), given.wine,
                          ".exe", std::max(given.runs, 21)) &&
           ok;
}

// The native tables: Tarvelo beside the floor and, with a baseline, beside another build, for
// each class size; the 1 GiB line; memory and write calls; the five small programs.
bool native_tables(const bench::Arguments& given, const fs::path& directory) {
    const std::string& tarvelo = given.tarvelo;
    const std::string& baseline = given.baseline;
    const int runs = given.runs;
    const bool against = !baseline.empty();
    bool ok = true;

    // The floor: the same bytes moved by a program that computes nothing, beside Tarvelo.
    const std::string floor = (given.own_folder / "tarvelo_floor").string();
    std::printf(
        "| students | input MB | tarvelo s | peak RSS MiB | us/student | cat s | floor s | "
        "tarvelo / floor | pairs' range |%s\n",
        against ? " baseline s | tarvelo / baseline |" : "");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|%s\n", against ? "---:|---:|" : "");
    long first_peak = 0;
    int first_students = 0;
    bool linear_memory = true;
    double worst_floor = 0;
    double baseline_at_million = 0;
    std::uintmax_t output_bytes = 0;
    std::optional<Writes> writes;
    for (const int students : {10'000, 100'000, 1'000'000, 3'000'000}) {
        const fs::path file = directory / "class.txt";
        const double megabytes = static_cast<double>(write_class(file, students)) / 1e6;
        const Run cat = pipeline(file, {"cat"}, "/dev/null", directory);
        // The bytes Tarvelo gives for this input, for the floor to move.
        pipeline(file, {tarvelo}, directory / "floor-output", directory);
        fs::copy_file(directory / "notas.txt", directory / "floor-records",
                      fs::copy_options::overwrite_existing);
        // The files just made go to the disk now, not in the middle of the timed runs.
        sync();
        const std::vector<std::string> floor_command = {
            floor, (directory / "floor-output").string(), (directory / "floor-records").string()};
        long peak = 0;
        auto against_floor = [&](bool mine) {
            const Run run = pipeline(file, mine ? std::vector<std::string>{tarvelo} : floor_command,
                                     "/dev/null", directory, true);
            if (mine) {
                peak = std::max(peak, run.peak_kib);
            }
            return run.seconds;
        };
        const Paired to_floor = paired(runs, against_floor);
        std::printf("| %d | %.1f | %.3f | %.1f | %.3f | %.3f | %.3f | %.2f | %.2f-%.2f |", students,
                    megabytes, to_floor.ours, static_cast<double>(peak) / 1024,
                    to_floor.ours / students * 1e6, cat.seconds, to_floor.theirs, to_floor.ratio,
                    to_floor.lowest, to_floor.highest);
        if (against) {
            auto against_baseline = [&](bool mine) {
                return pipeline(file, {mine ? tarvelo : baseline}, "/dev/null", directory, true)
                    .seconds;
            };
            const Paired to_baseline = paired(runs, against_baseline);
            std::printf(" %.3f | %.2f |", to_baseline.theirs, to_baseline.ratio);
            if (students == 1'000'000) {
                baseline_at_million = to_baseline.ratio;
            }
        }
        std::printf("\n");
        if (first_students == 0) {
            first_peak = peak;
            first_students = students;
        } else {
            const double bytes_each =
                static_cast<double>(peak - first_peak) * 1024 / (students - first_students);
            std::printf("|  | memory beyond 10^4 students: %.1f bytes a student ||||||||%s\n",
                        bytes_each, against ? "||" : "");
            linear_memory = linear_memory && bytes_each < 80;
        }
        worst_floor = std::max(worst_floor, to_floor.ratio);
        if (students == 1'000'000) {
            writes = write_calls(file, tarvelo, directory);
            output_bytes = fs::file_size(directory / "out.txt");
        }
    }

    std::vector<double> line_times, cat_times;
    long line_peak = 0;
    for (int i = 0; i < 3; ++i) {
        const Run line = generated_line({tarvelo}, std::uint64_t{1} << 30, directory);
        line_times.push_back(line.seconds);
        line_peak = std::max(line_peak, line.peak_kib);
        cat_times.push_back(generated_line({"cat"}, std::uint64_t{1} << 30, directory).seconds);
    }
    const double line_ratio = median(line_times) / median(cat_times);
    std::printf("\n1 GiB carnet line: tarvelo %.3f s, peak RSS %.1f MiB; cat %.3f s (%.2f times)\n",
                median(line_times), static_cast<double>(line_peak) / 1024, median(cat_times),
                line_ratio);
    ok = ok && line_ratio <= 2 && line_peak < 16 * 1024;
    std::printf("memory grows by the records alone (about 68 bytes a student): %s\n",
                linear_memory ? "yes" : "NO");
    ok = ok && linear_memory;
    if (writes) {
        const long limit = static_cast<long>(output_bytes / 65536) + 100;
        std::printf(
            "write calls for 10^6 students: %ld to standard output for %ju bytes (limit %ld); "
            "%ld to notas.txt, the smallest block but the last %ld bytes (at least 65536)\n",
            writes->screen, output_bytes, limit, writes->file, writes->smallest_file_block);
        ok = ok && writes->screen < limit &&
             (writes->file <= 1 || writes->smallest_file_block >= 65536);
    } else {
        std::printf("write calls: strace is not installed\n");
    }

    std::printf("\ntarvelo against the floor, at its worst size: %.2f (target at most 1.25)\n",
                worst_floor);
    ok = ok && worst_floor <= 1.25;
    if (against) {
        std::printf("tarvelo, 10^6 students, against the baseline: %.2f (target at most 1.00)\n",
                    baseline_at_million);
        ok = ok && baseline_at_million <= 1.0;
    }
    return start_up_table(given, directory, given.own_folder, "", "", std::max(runs, 151)) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Arguments given = bench::arguments(argc, argv, "tarvelo_bench");
    const fs::path directory =
        fs::temp_directory_path() / ("tarvelo-bench-" + std::to_string(getpid()));
    fs::create_directories(directory);
    bool ok = native_tables(given, directory);
    if (!given.wine.empty()) {
        bench::Arguments windows = given;
        windows.tarvelo = given.windows;
        windows.baseline = given.windows_baseline;
        std::printf("\nUnder Wine, the Windows build:\n\n");
        ok = wine_table(windows, directory) && ok;
    }
    fs::remove_all(directory);
    std::printf("\n%s\n", ok ? "all targets met" : "SOME TARGETS MISSED");
    return ok ? 0 : 1;
}
