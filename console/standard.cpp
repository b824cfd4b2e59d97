// The process's standard streams, the programs' command-line options, and what the programs'
// end reports of the streams.
#include <cerrno>
#include <new>
#include <string_view>

#include "console.hpp"
#include "platform.hpp"

namespace console {
namespace detail {

// The order of these two definitions matters: objects in one file are constructed from top to
// bottom, and the input takes a reference to the output, as does the source that it reads from.
// Swapped, both would be handed an output not yet constructed.
Output standard_output(platform::standard_sink(), true);
Input standard_input(platform::standard_source(standard_output), standard_output);

}  // namespace detail

Sink& detail::standard_error() {
    return platform::error_sink();
}

void report(const char* program, const char* what, int reason) {
    if (!platform::shows_system_words(reason)) {
        complain(program, "%s: %s", what, platform::describe(reason).text);
        return;
    }
    // What the program has already printed goes out ahead of the message.
    detail::standard_output.flush();
    Output line(detail::standard_error(), false, Output::kInline);
    print_to(line, "%s: %s: ", program, what);
    // write_system_words gets only the reason, not `line`, so the prefix must leave the buffer
    // first or it would come out after the words.
    line.flush();
    if (!platform::write_system_words(reason)) {
        print_to(line, "%s", platform::describe(reason).text);
    }
    print_to(line, "\n");
    line.flush();
}

namespace {

bool asks_for_help(std::string_view argument) {
    return argument == "--help" || platform::is_help(argument);
}

bool is_option(std::string_view argument) {
    return asks_for_help(argument) || argument == "--version";
}

}  // namespace

// Returns -1 when there is no argument to act on, 0 after the help or the version, 1 when that
// text could not be written, and 2 for arguments it refuses.
int options(int argc, char** argv, const char* program, const char* summary) {
    if (argc < 2) {
        return -1;
    }
    if (argc == 2 && is_option(argv[1])) {
        if (asks_for_help(argv[1])) {
            print("Uso: %s\n%s\n", program, summary);
            print("No toma otros argumentos: lee las respuestas de la entrada est\xE1ndar.\n");
            print("  --help     muestra esta ayuda y termina\n");
            print("  --version  muestra la versi\xF3n y termina\n");
            print(platform::other_options());
            print(platform::manual(), program);
        } else {
            print("%s (consola) %s\n", program, CONSOLA_VERSION);
        }
        detail::standard_output.flush();
        int status = 0;
        // Asked only after the flush, since a failure to write buffered text can't show before it.
        if (const int reason = detail::standard_output.error()) {
            report(program, "no se pudo escribir la salida", reason);
            status = 1;
        }
        platform::at_end(detail::standard_output, false);
        return status;
    }
    // The first argument that is neither option, or else the second of two options.
    int unknown = 1;
    // With "--help x" this stops at x, which is reported as unknown; with "--help --version" it
    // stops at the last argument, itself an option, so it is reported as one too many.
    while (unknown + 1 < argc && is_option(argv[unknown])) {
        ++unknown;
    }
    // Shown as typed; an empty one as "", a long one cut with "...".
    char shown[platform::kArgumentShown + 2];
    bool whole = true;
    std::size_t size = platform::typed_argument(unknown, argv[unknown], shown, whole);
    if (!whole) {
        // `shown` has two bytes beyond kArgumentShown, for this one and the terminator, so the
        // size returned above must not exceed kArgumentShown.
        shown[size++] = '\x85';  // the ellipsis
    }
    shown[size] = '\0';
    const char* const argument = size == 0 ? "\"\"" : shown;
    if (is_option(argv[unknown])) {
        complain(program, "argumento de m\xE1s: %s (una opci\xF3n a la vez; vea %s --help)",
                 argument, program);
    } else {
        complain(program, "argumento desconocido: %s (vea %s --help)", argument, program);
    }
    platform::at_end(detail::standard_output, false);
    return 2;
}

int finish(const char* program, int status) {
    detail::standard_output.flush();
    // Any nonzero reason counts, negative ones too: the POSIX source gives a stop signal as its
    // negative, and describe turns that back into the signal's words.
    if (const int reason = detail::standard_input.error()) {
        report(program, "no se pudo leer la entrada", reason);
        status = 1;
    }
    if (const int reason = detail::standard_output.error()) {
        report(program, "no se pudo escribir la salida", reason);
        status = 1;
    }
    platform::at_end(detail::standard_output, detail::standard_input.error() != 0);
    return status;
}

}  // namespace console
