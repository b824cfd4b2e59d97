// What each platform's file gives the console module: its standard streams, each already
// speaking Windows-1252 whatever the console behind it speaks.
#pragma once

#include <string>
#include <string_view>

#include "console.hpp"

namespace console::platform {

// Standard input; `out` is standard output, where a line editor draws the reply.
Source& standard_source(Output& out);
Sink& standard_sink();

// The words for a failure's reason: an errno value, or the negative of what stopped the
// input (a signal; on Windows a console event).
std::string describe(int reason);

// Whether an argument asks for the usage the platform's own way ("/?" on Windows).
bool is_help(std::string_view argument);
// Where the usage says the manual is: a pattern for print, "%s" the program's name.
const char* manual();

// What the platform does once the program has finished with its console, before it ends;
// `input_failed` when standard input failed or was stopped.
void at_end(Output& out, bool input_failed);

}  // namespace console::platform
