// What each platform's files give the console module: its standard streams, each already
// speaking Windows-1252 whatever the console behind it speaks, and files stored whole.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/input.hpp"
#include "core/output.hpp"
#include "core/reason.hpp"
#include "stored_state.hpp"  // from the platform's folder, which the build names

namespace console::platform {

// Standard input; `out` is standard output, where a line editor draws the reply.
Source& standard_source(Output& out);
Sink& standard_sink();

// Standard error, for the programs' one-line messages.
Sink& error_sink();

// The words for a failure's reason: an errno value, or the negative of what stopped the
// input (a signal; on Windows a console event). Made without taking memory.
struct Words {
    char text[512];
};
Words describe(int reason);
// Whether standard error is a console that shows the system's own words for `reason` as the
// system gives them, in any language (Windows); and writes them there, false where it could not.
bool shows_system_words(int reason);
[[nodiscard]] bool write_system_words(int reason);

// Command-line argument `index` (whose bytes the C runtime gave as `argument`) as the
// characters the user typed, in Windows-1252 as typed input is: on Linux from UTF-8 where
// standard input is a terminal that speaks it, otherwise its bytes; on Windows from the command
// line's own characters. At most kArgumentShown bytes of it, in `out`; returns how many, and
// whether all of it fit.
constexpr std::size_t kArgumentShown = 256;
std::size_t typed_argument(int index, const char* argument, char (&out)[kArgumentShown + 2],
                           bool& whole);

// Whether an argument asks for the usage the platform's own way ("/?" on Windows).
bool is_help(std::string_view argument);
// The usage's lines for the platform's own options, after --help and --version.
const char* other_options();
// Where the usage says the manual is: a pattern for print, "%s" the program's name.
const char* manual();

// What the platform does once the program has finished with its console, before it ends;
// `input_failed` when standard input failed or was stopped.
void at_end(Output& out, bool input_failed);

// Advice that the block will be filled whole; nothing where the platform has no such advice.
void will_fill(void* data, std::size_t size);

// A file stored whole or not at all. Its bytes go to a new file beside it, under a name of
// its own that begins with the file's; once all of them are on the disk, the new file takes
// the file's place in one step, with everything the earlier file carried (permissions, group,
// access list, extended attributes, flags). Where that would change more than the bytes or
// can't be done (a symbolic link, a second hard link, anything not a regular file, a file
// mounted there, something the new file can't be given, a folder that can't be written or
// whose names can't be renamed), the file itself is emptied and written, as an open for
// writing would; which of the two is known before the earlier file is touched. A Ctrl-C or
// Ctrl-\ meanwhile removes the new file before it ends the program.
class StoredFile : public Sink {
  public:
    // What became of the file: its reason is 0 once it holds the new bytes on the disk; else
    // the file is as it was before, but where `unconfirmed`: it holds the new bytes, and the
    // disk did not confirm the change.
    struct [[nodiscard]] Kept {
        Reason reason;
        bool unconfirmed = false;
    };

    StoredFile() = default;
    StoredFile(const StoredFile&) = delete;
    StoredFile& operator=(const StoredFile&) = delete;
    ~StoredFile() override;  // a new file not yet in its place is removed

    Reason open(const char* name);
    // Called once where the file is held by another run and the wait for it is long.
    std::function<void()> on_wait;
    bool write(const char* data, std::size_t size, int& reason) override;
    // Puts the bytes on the disk and the new file in its place.
    Kept keep();

  private:
    // The decision, made before the earlier file is touched: replace it where that changes
    // nothing but the bytes. The new file beside the file is made and given what the earlier
    // file carries; where it can't be without changing more, the way becomes in place, and a
    // failure leaves the earlier file as it was. In place, the file itself is opened emptied,
    // as an open for writing would.
    enum class Way { replace, in_place };
    Way choose(const char* name);
    Reason create_replacement();
    Reason give_earlier();
    Reason give_back();
    Reason open_in_place(const char* name);
    void abandon();

    Way way_ = Way::replace;
    std::string name_;
    StoredState state_;  // the platform's own: its folder's stored_state.hpp
};

}  // namespace console::platform
