// The process's standard streams, and what the programs' end reports of them.
#include <cstdio>
#include <string>

#include "console.hpp"
#include "platform.hpp"

namespace console {
namespace detail {

Output standard_output(platform::standard_sink());
Input standard_input(platform::standard_source(standard_output), standard_output);

}  // namespace detail

void complain(const char* program, const std::string& message) {
    detail::standard_output.flush();
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

void report(const char* program, const char* what, int reason) {
    complain(program, std::string(what) + ": " + platform::describe(reason));
}

int finish(const char* program, int status) {
    detail::standard_output.flush();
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
