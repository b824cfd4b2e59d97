// What each platform's file gives the console module: its standard streams, each already
// speaking Windows-1252 whatever the console behind it speaks.
#pragma once

#include "console.hpp"

namespace console::platform {

Source& standard_source();
Sink& standard_sink();

}  // namespace console::platform
