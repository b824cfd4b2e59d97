// Standard input and output on POSIX systems, wired: the descriptors, UTF-8 at a terminal that
// declares it, and the line editor at a terminal that echoes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/encoding.hpp"
#include "platform.hpp"
#include "posix/descriptors.hpp"
#include "posix/editing.hpp"
#include "posix/signals.hpp"

namespace console::platform {
namespace {

using posix::open_at_start;

// A pipe holds 64 KiB; one of 1 MiB (the most an ordinary user may ask for) lets the program
// and the one at the pipe's other end switch between them a sixteenth as often. Where the
// system refuses, the pipe stays as it is.
void enlarge_pipe(int fd) {
    if (S_ISFIFO(posix::status_of(fd).st_mode)) {
        fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    }
}

bool speaks_utf8(int fd) {
    termios settings{};
    return posix::terminal(fd) && tcgetattr(fd, &settings) == 0 && (settings.c_iflag & IUTF8) != 0;
}

}  // namespace

Source& standard_source(Output& out) {
    posix::catch_stop_signals();
    enlarge_pipe(STDIN_FILENO);
    static posix::DescriptorSource raw;
    static encoding::Utf8Source utf8(raw);
    const bool speaks = speaks_utf8(STDIN_FILENO);
    Source& typed = speaks ? static_cast<Source&>(utf8) : raw;
    if (Source* editing = posix::editing_source(raw, typed, speaks, out)) {
        return *editing;
    }
    return typed;
}

Sink& standard_sink() {
    // A reader that goes away and a file over the size limit are write errors to report,
    // not deaths of the program.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    enlarge_pipe(STDOUT_FILENO);
    static posix::OutputDescriptor raw{STDOUT_FILENO};
    static encoding::Utf8Sink utf8(raw);
    if (speaks_utf8(STDOUT_FILENO)) {
        return utf8;
    }
    return raw;
}

// Standard error, where a line that can't be written is given up: nothing is left to tell it.
Sink& error_sink() {
    static posix::OutputDescriptor raw{STDERR_FILENO};
    static encoding::Utf8Sink utf8(raw);
    static const bool speaks = speaks_utf8(STDERR_FILENO);
    if (speaks) {
        return utf8;
    }
    return raw;
}

std::size_t typed_argument(int, const char* argument, char (&out)[kArgumentShown + 2],
                           bool& whole) {
    const std::size_t length = std::strlen(argument);
    const std::size_t taken = std::min(length, kArgumentShown - 1);
    whole = taken == length;
    if (!speaks_utf8(STDIN_FILENO)) {
        std::memcpy(out, argument, taken);
        return taken;
    }
    encoding::Utf8Decoder decoder;
    std::size_t made = decoder.convert(argument, taken, out);
    if (whole) {
        made += decoder.end(out + made);
    }
    return made;
}

bool is_help(std::string_view) {
    return false;
}

const char* other_options() {
    return "";
}

const char* manual() {
    return "El manual: man %s\n";
}

void at_end(Output&, bool) {
    posix::stop_editing();
}

Words describe(int reason) {
    Words words{};
    const char* const text = reason < 0 ? strsignal(-reason) : std::strerror(reason);
    std::strncpy(words.text, text, sizeof words.text - 1);
    return words;
}

bool shows_system_words(int) {
    return false;
}

bool write_system_words(int) {
    return false;
}

}  // namespace console::platform
