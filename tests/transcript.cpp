// Starting a program with pipes, feeding it and collecting what it leaves behind.
#include "transcript.hpp"

#include "launch.hpp"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace transcript {
namespace {

// An unset variable and an empty one both give "", so callers such as launched() and program()
// treat the two alike.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Reads errno, so it must be called straight after the call that failed, before anything else can
// change it. It never returns normally.
void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + strerror(errno));
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Looks at the top level only, and keys each file by its bare name. is_regular_file() follows
// links, so the is_symlink() test is what keeps a link to a regular file out.
std::map<std::string, std::string> regular_files(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            files[entry.path().filename().string()] = read_file(entry.path());
        }
    }
    return files;
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Drops, for the program about to start, the capabilities that let root read, write and own
// any file, and keep its set-ID bits through a write (from the bounding set: a program that
// root starts gets all the others).
bool give_up_overriding_permissions() {
    // Dropping from the bounding set takes a privilege that ordinary users lack, so for them there
    // is nothing to do and the arrangement counts as made.
    if (geteuid() != 0) {
        return true;
    }
    for (const int capability :
         {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_CHOWN, CAP_FSETID}) {
        // The bounding set limits what root gains at the next exec. The current process keeps its
        // capabilities until then, so arrangements that run after this one can still use them.
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

Folder::Folder(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
    // mkdtemp writes the chosen letters over the six X's in place, so the string afterwards holds
    // the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp");
    }
    path = pattern;
}

Folder::~Folder() {
    std::error_code ignored;
    // The overload that takes an error_code reports a failed removal there rather than throwing
    // out of a destructor.
    fs::remove_all(path, ignored);
}

bool windows_console() {
    return environment("CONSOLE_NEWLINE") == "crlf";
}

bool launched() {
    return !environment("LAUNCHER").empty();
}

// Like the other arrangements, this only builds a closure, which runs later in the program's own
// process. The number is captured by value because this call has returned by then. Soft and hard
// limits are both set, so an unprivileged program can't raise its limit again.
Arrangement memory_limit(std::size_t bytes) {
    return [bytes] {
        const rlimit limit{bytes, bytes};
        return setrlimit(RLIMIT_AS, &limit) == 0;
    };
}

Arrangement file_size_limit(std::uint64_t bytes) {
    return [bytes] {
        // An ignored signal stays ignored across exec. With the default action the program would
        // be killed at the limit instead of seeing its write fail with EFBIG.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
}

Arrangement umask_of(unsigned mask) {
    return [mask] {
        // umask returns the previous mask and can't fail, so there is no result to test.
        umask(static_cast<mode_t>(mask));
        return true;
    };
}

Arrangement bound_by_permissions() {
    return give_up_overriding_permissions;
}

Arrangement variable(const std::string& name, const std::string& value) {
    return [name, value] { return setenv(name.c_str(), value.c_str(), 1) == 0; };
}

Arrangement broken_pipe_at_default() {
    return [] { return signal(SIGPIPE, SIG_DFL) != SIG_ERR; };
}

Arrangement errors_with_output() {
    // Copies whatever descriptor 1 is at that moment, which is why arrangements run after the
    // output has been put in place. The error pipe then gets nothing more from the program, and
    // its text arrives in Result::out.
    return [] { return dup2(1, 2) == 2; };
}

Arrangement as_another_user() {
    return [] {
        const gid_t nobody = 65534;
        // The order matters: once setresuid has given up root, changing the groups would be
        // refused. Real, effective and saved ids are all set, so the program can't switch back.
        return setgroups(1, &nobody) == 0 && setresgid(nobody, nobody, nobody) == 0 &&
               setresuid(nobody, nobody, nobody) == 0;
    };
}

Arrangement without_proc() {
    return [] {
        // The new namespace starts as a copy whose mounts may still be shared with the old one.
        // Making everything from "/" down private first keeps the tmpfs from spreading to the
        // system's own /proc.
        return unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=16k") == 0;
    };
}

Locale::Locale(const std::string& name) : lang(name + ".UTF-8") {
    // For "ru_RU", lang is "ru_RU.UTF-8" and the compiled locale goes into a subfolder of that
    // name, where a program with LOCPATH set to `path` looks it up.
    const std::string command = "localedef -i " + name + " -f UTF-8 '" +
                                (folder.path / lang).string() + "' > /dev/null 2>&1";
    made = std::system(command.c_str()) == 0;
}

// Only root may take another user's identity or a mount namespace of its own. This program, run
// as a user other than root, prints "setuid: Operation not permitted" and "unshare: Operation
// not permitted":
//   int main(void) {
//       printf("setuid: %s\n", setuid(65534) == 0 ? "ok" : strerror(errno));
//       printf("unshare: %s\n", unshare(CLONE_NEWNS) == 0 ? "ok" : strerror(errno));
//       return 0;
//   }
// A container may refuse root the same two; the check below tries them.
//
// Wine stages neither. This program, built with the cross compiler,
//     int main(void) { return 0; }
// run under Wine with the tests' prefix as another user (`setpriv --reuid=65534`) prints
// "wine: '<prefix>' is not owned by you" and ends with status 1; run with a tmpfs over /proc
// (`unshare --mount`), "wine: could not load ntdll.so: (null)", status 1.
std::string why_not_staged() {
    if (launched()) {
        return "the Windows programs have no other users' pipes nor /proc";
    }
    if (geteuid() != 0) {
        return "only root can run a program as another user or without /proc";
    }
    // Root in a container may still be refused a mount namespace of its own.
    const pid_t pid = fork();
    if (pid == 0) {
        // A child tries both, so the test's own identity and namespace stay as they are.
        // without_proc() comes first because unshare and mount need the root identity that
        // as_another_user() gives up. _exit skips the exit handlers and buffered output copied
        // from the parent.
        _exit(without_proc()() && as_another_user()() ? 0 : 1);
    }
    int status = 0;
    // A failed fork, a failed wait, a child killed by a signal and a nonzero status all count as a
    // refusal.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return "this system refuses root a mount namespace or another user's identity";
    }
    return "";
}

// Each "\n" gains a "\r" whatever stands before it: "a\nb" becomes "a\r\nb", and "\r\n" becomes
// "\r\r\n". linux_text() takes exactly one "\r" off again.
std::string console_text(std::string_view text) {
    if (!windows_console()) {
        return std::string(text);
    }
    std::string converted;
    for (const char c : text) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}

std::string linux_text(std::string_view text) {
    std::string converted(text);
    if (windows_console()) {
        // The search goes on from the current place, not from the start, so one "\r" at most goes
        // for each "\n": "\r\r\n" ends as "\r\n", which undoes console_text().
        for (std::size_t at = converted.find("\r\n"); at != std::string::npos;
             at = converted.find("\r\n", at)) {
            converted.erase(at, 1);
            ++at;
        }
    }
    return converted;
}

std::string without_wine_lines(const std::string& errors) {
    if (!launched()) {
        return errors;
    }
    // Matched against a whole line, so a line of the program's that has "wine: " further in is
    // kept. The first form is four hex digits, a colon, a message class and a colon, as in
    // "0024:err:".
    static const std::regex wine_line("([0-9a-f]{4}:(err|fixme|warn|trace):|wine: ).*\n?");
    std::string kept;
    std::string dropped;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        // getline reaches the end of the stream only on a last line without a line break. "a\nb"
        // is thus put together again as "a\n" and "b", with no break added at the end.
        const bool ended = !lines.eof();
        (std::regex_match(line, wine_line) ? dropped : kept) += line + (ended ? "\n" : "");
    }
    if (!dropped.empty()) {
        std::cerr << "Wine said:\n" << dropped << "\n";
    }
    return kept;
}

std::string program() {
    const std::string path = environment("PROGRAM");
    // Stops the case with a clear message instead of trying to start an empty command.
    // start_program() comes here only when Options::program is empty.
    if (path.empty()) {
        throw std::runtime_error("PROGRAM names no program to test");
    }
    return path;
}

std::vector<std::string> command(const std::string& path) {
    std::vector<std::string> words;
    if (!environment("LAUNCHER").empty()) {
        // The launcher is added as one word and isn't split at blanks, so LAUNCHER must name a
        // single executable without arguments.
        words.push_back(environment("LAUNCHER"));
    }
    words.push_back(path);
    return words;
}

namespace {

// The program's ends of its streams, and the test's.
struct Pipes {
    // In each pair, index 0 is the reading end and 1 the writing end. The program gets in[0],
    // out[1] and err[1]; the test keeps the others. For the test's ends, -1 means closed, and
    // feed_and_gather() and collect() both rely on that.
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
};

// Starts the program in `work` with its streams as the options say.
pid_t start_program(const Options& options, const fs::path& work, const fs::path& input_file,
                    const fs::path& output_file, const fs::path& a_directory, Pipes& pipes) {
    launch::Child child;
    child.command = command(options.program.empty() ? program() : options.program);
    child.command.insert(child.command.end(), options.arguments.begin(), options.arguments.end());
    child.directory = work.string();
    child.in = pipes.in[0];
    child.out = pipes.out[1];
    child.err = pipes.err[1];
    // The order of the steps counts: files take the place of the pipes, then descriptors are
    // closed, then flags and signals are set, and the arrangements come last so that they can
    // override all of it. Returning false at any step keeps the program from starting.
    child.set_up = [&]() {
        if (options.feed == Feed::file || options.feed == Feed::directory) {
            // Opening a directory for reading succeeds; it is each later read that fails, with
            // EISDIR, and that is what Feed::directory is for.
            const int source = options.feed == Feed::file
                                   ? open(input_file.c_str(), O_RDONLY)
                                   : open(a_directory.c_str(), O_RDONLY | O_DIRECTORY);
            if (source < 0 || dup2(source, 0) < 0) {
                return false;
            }
        }
        if (options.screen == Screen::full || options.screen == Screen::reader_gone ||
            options.screen == Screen::file) {
            int gone[2];
            // For reader_gone, a new pipe is made and its reading end closed at once, so no
            // process holds a reader and every write fails. A step that fails gives -1, which the
            // test below turns into a failed start.
            const int screen = options.screen == Screen::full ? open("/dev/full", O_WRONLY)
                               : options.screen == Screen::file
                                   ? open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                               : pipe(gone) == 0 && close(gone[0]) == 0 ? gone[1]
                                                                        : -1;
            if (screen < 0 || dup2(screen, 1) < 0) {
                return false;
            }
        }
        // A closed descriptor's number is the first to be handed out again, so an arrangement that
        // opened a file after this would get 0 or 1 and undo the closing.
        if (options.feed == Feed::closed) {
            close(0);
        }
        if (options.screen == Screen::closed) {
            close(1);
        }
        if (options.non_blocking_and_slow) {
            // The flag belongs to the open pipe end, not to the descriptor number, so it lasts
            // through exec. The test's own ends are separate and keep their own flags.
            fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
            fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
        }
        // Set before the arrangements so that broken_pipe_at_default() can still undo it.
        signal(SIGPIPE, SIG_IGN);
        // They run in the order given, and the first failure stops the rest. without_proc() must
        // therefore be listed before as_another_user(), which gives up the root identity it needs.
        for (const Arrangement& arrange : options.arrangements) {
            if (!arrange()) {
                return false;
            }
        }
        return true;
    };
    const pid_t pid = launch::start(child);
    if (pid < 0) {
        fail("fork");
    }
    // The test must let go of the program's ends. While it held out[1] or err[1], reading would
    // never come to an end, and while it held in[0], writing to a program that has gone would not
    // fail.
    close(pipes.in[0]);
    close(pipes.out[1]);
    close(pipes.err[1]);
    return pid;
}

// Feeds the input (the head, the filler, the tail) and gathers the output until the program
// closes its streams; false when the time ran out first.
bool feed_and_gather(const std::string& input, std::size_t head, const Options& options,
                     const fs::path& work, Pipes& pipes, Result& result) {
    // References into `pipes`: setting one to -1 here tells collect() that this end is already
    // closed.
    int& in = pipes.in[1];
    int& out = pipes.out[0];
    int& err = pipes.err[0];
    // Slowly: a few bytes at a time, with a pause before each.
    const std::size_t most_read = options.non_blocking_and_slow ? 4096 : 65536;
    const std::size_t most_fed = options.non_blocking_and_slow ? 64 : std::size_t{1} << 20;
    const Filler& filler = options.filler;
    // A position in the whole stream of head, filler and tail, not in `input` alone. Partial
    // writes simply move it on by what was taken.
    std::uint64_t fed = 0;
    const std::uint64_t total = input.size() + filler.count;
    // One block of at most 64 KiB is sent again and again, so a filler of many gigabytes takes no
    // more memory than that.
    std::string filler_block(std::min<std::uint64_t>(filler.count, 1 << 16), filler.byte);
    // Gives the next unbroken stretch from `fed` on. With input "abcdef", head 2 and a filler of
    // 3, the total is 9: at 0 it gives "ab", at 2 three filler bytes, at 5 the input from 5 - 3 =
    // 2, "cdef".
    auto next_bytes = [&]() -> std::string_view {
        if (fed < head) {
            return std::string_view(input).substr(fed, head - fed);
        }
        if (fed < head + filler.count) {
            const auto left = head + filler.count - fed;
            return std::string_view(filler_block)
                .substr(0, std::min<std::uint64_t>(left, filler_block.size()));
        }
        return std::string_view(input).substr(fed - filler.count);
    };
    // With nothing to send through the pipe, its writing end is closed at once, so a program
    // reading it meets the end of input instead of waiting.
    if (options.feed != Feed::pipe || total == 0) {
        close(in);
        in = -1;
    } else {
        // A blocking write to a full pipe could hang the test while the program waits for its own
        // output to be read, each holding up the other.
        fcntl(in, F_SETFL, O_NONBLOCK);
    }
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    // Ends when both outputs are closed, not when the process ends or all input is fed. A process
    // the program leaves behind with these streams open keeps the loop going until the deadline.
    while (out >= 0 || err >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Milliseconds are rounded down, so less than one millisecond left counts as time run out.
        if (left.count() <= 0) {
            return false;
        }
        // poll skips negative descriptors and leaves their revents at 0, so closed streams can
        // keep their fixed places in the array.
        pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
        // After an interrupted poll no stream is marked ready, so the pass does nothing and the
        // next one works out the time left afresh.
        if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            fail("poll");
        }
        if (options.non_blocking_and_slow) {
            usleep(1000);
        }
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? out : err;
            // A closed pipe with nothing left in it reports POLLHUP without POLLIN. It must still
            // be read, since the read of 0 bytes is what closes it here.
            if (fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t got = read(fd, buffer, std::min(sizeof buffer, most_read));
                if (got > 0) {
                    (i == 0 ? result.out : result.err)
                        .append(buffer, static_cast<std::size_t>(got));
                    if (i == 0 && options.on_output) {
                        options.on_output(work, result.out);
                    }
                    // The count is tested after a whole read, so result.out may hold more than was
                    // asked for: with a limit of 10 and 4096 bytes read at once, all 4096 are
                    // kept.
                    if (i == 0 && options.reader_leaves_after != 0 &&
                        result.out.size() >= options.reader_leaves_after) {
                        close(fd);
                        fd = -1;
                    }
                } else if (got == 0 || errno != EINTR) {
                    close(fd);
                    fd = -1;
                }
            }
        }
        // POLLERR means the program has closed its input. The write is still tried, fails with
        // EPIPE and so leads to the closing below; run() ignores SIGPIPE so that this doesn't kill
        // the test.
        if (in >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const std::string_view bytes = next_bytes().substr(0, most_fed);
            const ssize_t put = write(in, bytes.data(), bytes.size());
            if (put > 0) {
                fed += static_cast<std::uint64_t>(put);
            }
            // Closing after the last byte is what gives the program its end of input. EAGAIN and
            // EINTR leave `fed` as it was, and the same bytes are offered again.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || fed == total) {
                close(in);
                in = -1;
            }
        }
    }
    return true;
}

// Waits for the program, and takes what it left: its status, its memory, the folder.
void collect(pid_t child, bool in_time, const Options& options, const fs::path& work, Pipes& pipes,
             Result& result) {
    // Must come before the wait, which would otherwise last as long as the program that overran
    // its time.
    if (!in_time) {
        kill(child, SIGKILL);
    }
    int wait_status = 0;
    rusage usage{};
    // wait4 rather than waitpid, because it also gives this one child's resource use. Linux counts
    // ru_maxrss in KiB.
    wait4(child, &wait_status, 0, &usage);
    result.peak_kib = usage.ru_maxrss;
    // Ends may still be open here after a timeout, or when the program ended without taking all
    // its input.
    for (const int fd : {pipes.in[1], pipes.out[0], pipes.err[0]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    // After a timeout the wait status tells only of the SIGKILL sent above, so -1 is given
    // instead, which no program's own end can produce.
    result.status = in_time ? launch::exit_status(wait_status) : -1;
    result.err = without_wine_lines(result.err);
    result.files = regular_files(work);
    // Unlike `files`, the names include folders and links. A directory is listed in no fixed
    // order, hence the sort.
    for (const auto& entry : fs::directory_iterator(work)) {
        result.names.push_back(entry.path().filename().string());
    }
    std::sort(result.names.begin(), result.names.end());
    // Runs after the files and names were taken, so what it changes in the folder doesn't show in
    // the result.
    if (options.inspect) {
        options.inspect(work);
    }
}

}  // namespace

// Sets up the folder and the pipes, starts the program, then feeds, gathers and collects in that
// order. options.filler.at must not be beyond the end of the input, where substr throws.
Result run(std::string_view linux_input, const Options& options) {
    signal(SIGPIPE, SIG_IGN);
    const std::string input = console_text(linux_input);
    Folder temporary;
    // The program works in a subfolder, so the files that stand in for its input and output lie
    // beside it and never turn up in Result::files or names.
    const fs::path work = temporary.path / "work";
    fs::create_directory(work);
    if (options.prepare) {
        options.prepare(work);
    }
    const fs::path input_file = temporary.path / "stdin";
    if (options.feed == Feed::file) {
        write_file(input_file, input);
    }
    Pipes pipes;
    // Close-on-exec keeps the test's ends out of the program. If it inherited in[1], it would hold
    // its own input open and never see the end of it.
    if (pipe2(pipes.in, O_CLOEXEC) != 0 || pipe2(pipes.out, O_CLOEXEC) != 0 ||
        pipe2(pipes.err, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    const fs::path output_file = temporary.path / "stdout";
    const pid_t child =
        start_program(options, work, input_file, output_file, temporary.path, pipes);
    // Called before any input is fed, and before the timeout starts to count in feed_and_gather().
    if (options.on_start) {
        options.on_start(child, work);
    }
    // The filler's place is counted in the input as given, before its line breaks changed.
    const std::size_t head =
        std::min(console_text(linux_input.substr(0, options.filler.at)).size(), input.size());
    Result result;
    const bool in_time = feed_and_gather(input, head, options, work, pipes, result);
    collect(child, in_time, options, work, pipes, result);
    // Read only after collect() has waited for the program, so its output is complete. The pipe
    // itself carried nothing from standard output in this case.
    if (options.screen == Screen::file) {
        result.out = read_file(output_file);
    }
    return result;
}

// Standard error must be empty too, and the files must be exactly those listed: an extra one fails
// the case. Only input and output go through console_text(); file contents are compared byte for
// byte.
void check(const Case& c, const Options& options) {
    for (const Feed feed : {Feed::pipe, Feed::file}) {
        SCOPED_TRACE(feed == Feed::pipe ? "stdin from a pipe" : "stdin from a file");
        Options fed = options;
        fed.feed = feed;
        const Result r = run(c.input, fed);
        EXPECT_EQ(r.out, console_text(c.output));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.files, c.files);
        EXPECT_EQ(r.err, "");
    }
}

void for_every_prefix(const std::string& dialogue,
                      const std::function<void(const std::string&, const Result&)>& check,
                      const Options& given) {
    // Includes the empty prefix and the whole dialogue: 3 bytes give 4 prefixes, and with two ways
    // of feeding, 8 runs.
    for (std::size_t length = 0; length <= dialogue.size(); ++length) {
        const std::string prefix = dialogue.substr(0, length);
        for (const Feed feed : {Feed::pipe, Feed::file}) {
            SCOPED_TRACE(testing::Message() << "input cut after " << length << " bytes, fed from a "
                                            << (feed == Feed::pipe ? "pipe" : "file"));
            Options options = given;
            options.feed = feed;
            // Replaces the timeout the caller gave; apart from this and the feed, the given
            // options stand.
            options.timeout = std::chrono::seconds(20);
            const Result r = run(prefix, options);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            check(prefix, r);
        }
    }
}

void check_every_prefix(const std::string& dialogue, const std::string& pattern,
                        const Options& options) {
    for_every_prefix(
        dialogue,
        [&](const std::string&, const Result& r) {
            // Line breaks are turned back first, so one pattern written with "\n" serves both
            // kinds of console.
            EXPECT_TRUE(matches(linux_text(r.out), pattern)) << testing::PrintToString(r.out);
        },
        options);
}

// The inputs depend on the seed, so a failure can be run again with the same one. Unlike the
// prefixes, they are fed only as `options` says.
void check_random_inputs(unsigned seed, const std::string& pattern, const Options& options) {
    for (const std::string& input : garbage(seed, 40)) {
        const Result r = run(input, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(matches(linux_text(r.out), pattern)) << testing::PrintToString(r.out);
    }
}

// All draws come from one generator, so adding a fragment or changing a range alters the inputs
// that follow as well. The standard leaves the distribution's method open, so another standard
// library may give other inputs for the same seed.
std::vector<std::string> garbage(unsigned seed, int count) {
    std::mt19937 random(seed);
    // Gives 0 to n - 1. n must not be 0, for n - 1 would wrap round to the largest value.
    auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    // Among them are numbers just beyond a 32-bit int (-2147483649) or beyond a float (1e40), and
    // bytes that aren't valid UTF-8. The zero byte is built with a count because the literal "\0"
    // would convert to an empty string.
    const std::vector<std::string> fragments = {"0",
                                                "7",
                                                "-",
                                                "+",
                                                ".",
                                                "e",
                                                "E",
                                                "e-",
                                                "9999999999999999999999",
                                                "-2147483649",
                                                "1e40",
                                                "1e-50",
                                                "inf",
                                                "nan",
                                                "infinity",
                                                "0x1F",
                                                " ",
                                                "\t",
                                                "\n",
                                                "\r\n",
                                                "\n\n\n",
                                                "\v\f",
                                                "Ana",
                                                "\xE1\xED\xF1",
                                                std::string(1, '\0'),
                                                "\x1A",
                                                "\xFF",
                                                std::string(300, '5')};
    std::vector<std::string> inputs;
    for (int i = 0; i < count; ++i) {
        std::string input;
        // The kinds take turns, so a count of 40 gives ten of each.
        switch (i % 4) {
            case 0:  // random bytes
                for (std::size_t n = below(4096); n > 0; --n) {
                    input += static_cast<char>(below(256));
                }
                break;
            case 1:  // a long line
                // From 50,000 to 149,999 copies of one character between '!' and 'z', with no
                // blank among them.
                input.assign(50'000 + below(100'000), static_cast<char>('!' + below(90)));
                input += '\n';
                break;
            case 2:  // many line breaks, with a few numbers among them
                for (std::size_t n = below(20'000); n > 0; --n) {
                    input += below(50) == 0 ? fragments[below(fragments.size())] : "\n";
                }
                break;
            default:  // fragments of numbers and words
                for (std::size_t n = below(400); n > 0; --n) {
                    input += fragments[below(fragments.size())];
                }
        }
        inputs.push_back(std::move(input));
    }
    return inputs;
}

// Puts a backslash before each character that has a meaning in a regular expression: "1.5" becomes
// "1\.5", which no longer matches "1x5".
std::string literal(std::string_view text) {
    std::string pattern;
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

// The header's extern declarations give these two external linkage; a const at namespace scope
// would otherwise be private to its source file.
const char* const kInteger = "-?[0-9]+";
// The parentheses keep the alternatives together when the text is joined into a longer pattern.
const char* const kFixed = "(-?[0-9]+\\.[0-9]{6}|-?inf|-?nan)";

// The pattern must cover the whole text, not just a part of it. In this grammar "." doesn't match
// a line break, so patterns over several lines must name "\n".
bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// GoogleTest wants parameter names made of letters, digits and underscores, and no two alike in a
// suite. "a-b" and "a b" both become "a_b", so case names must differ in more than punctuation.
std::string test_name(std::string_view words) {
    std::string name;
    for (const char ch : words) {
        const bool plain =
            (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        name += plain ? ch : '_';
    }
    return name;
}

}  // namespace transcript
