// The line editor at a POSIX terminal: the source that hands each finished reply to the reads
// as if it had been typed straight.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/encoding.hpp"
#include "editing/line_editor.hpp"
#include "posix/descriptors.hpp"
#include "posix/editing.hpp"
#include "posix/signals.hpp"

namespace console::platform::posix {
namespace {

// Whether the editor applies: standard input and output one terminal, set the usual way,
// that can move its cursor.
bool wanted() {
    termios settings{};
    const char* term = std::getenv("TERM");
    return terminal(STDIN_FILENO) && terminal(STDOUT_FILENO) &&
           status_of(STDIN_FILENO).st_rdev == status_of(STDOUT_FILENO).st_rdev &&
           tcgetattr(STDIN_FILENO, &settings) == 0 &&
           (settings.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO) && term != nullptr &&
           *term != '\0' && std::strcmp(term, "dumb") != 0 && std::strcmp(term, "emacs") != 0 &&
           std::strcmp(term, "cons25") != 0;
}

// A terminal's control character, or none where the terminal has the slot disabled.
int control(cc_t character) {
    return character == _POSIX_VDISABLE ? editing::kDisabled : character;
}

class EditingSource : public Source {
  public:
    EditingSource(Source& raw, Source& typed, bool utf8, Output& out)
        : raw_(raw), typed_(typed), utf8_(utf8), screen_(out) {}

    std::size_t read(char* data, std::size_t size, int& error) override {
        if (passing_) {
            return typed_.read(data, size, error);
        }
        if (next_ == line_.size() && !ended_) {
            edit_a_line();
        }
        if (next_ == line_.size()) {
            error = error_;
            return 0;
        }
        const std::size_t n = std::min(size, line_.size() - next_);
        line_.copy(data, n, next_);
        next_ += n;
        return n;
    }
    bool ready() override { return passing_ ? typed_.ready() : next_ < line_.size(); }

    void stop() {
        take_late_answers();
        leave_editing_mode();
    }

  private:
    // What the terminal is asked where its cursor is for: the reply's start, or a new width.
    enum class Awaiting { nothing, start, width };

    void start() {
        termios usual{};
        if (!enter_editing_mode(usual)) {
            passing_ = true;  // no longer a terminal set for editing: bytes pass as they are
            return;
        }
        decoder_ = editing::KeyDecoder(
            editing::ControlCharacters{control(usual.c_cc[VERASE]), control(usual.c_cc[VKILL]),
                                       control(usual.c_cc[VWERASE]), control(usual.c_cc[VEOF])});
    }

    // Takes the bytes the terminal has, once the wait said they are there; true once its
    // input has ended or failed. A character cut between two reads waits in the decoder.
    bool take_keys() {
        char bytes[1 << 16];
        int error = 0;
        const std::size_t got = raw_.read(bytes, sizeof bytes, error);
        taken_ = got;
        if (got == 0) {
            error_ = error;
            ended_ = true;
            input_gone_ = true;
            return true;
        }
        if (utf8_) {
            pending_.resize(got + 1);
            pending_.resize(utf8_decoder_.convert(bytes, got, pending_.data()));
        } else {
            pending_.assign(bytes, got);
        }
        used_ = 0;
        return false;
    }

    // Applies the keys of the bytes taken; true once the line is finished or the input ended.
    // A run of characters (a paste) goes into the reply in one step.
    bool apply_keys() {
        bool done = false;
        std::size_t run = 0;  // characters gathered in pending_ before used_, overwritten
        while (used_ < pending_.size() && !done) {
            const editing::Press press =
                decoder_.feed(static_cast<unsigned char>(pending_[used_++]));
            if (std::string typed; decoder_.take_typed(typed)) {
                pending_.insert(used_, typed);  // keys after all: fed again, next
            }
            if (press.key == editing::Key::character) {
                pending_[run++] = press.byte;
                continue;
            }
            editor_.insert(std::string_view(pending_.data(), run));
            run = 0;
            done = apply(press);
        }
        editor_.insert(std::string_view(pending_.data(), run));
        return done;
    }

    // Asks the terminal where the cursor is, for what `purpose`; the drawing waits for the
    // answer, the keys that come meanwhile are applied, and a terminal that leaves a question
    // unanswered for kAnswerWait is not asked again.
    void ask(Awaiting purpose) {
        const auto now = std::chrono::steady_clock::now();
        if (answers_ && asked_ > 0 && now >= answer_due_) {
            answers_ = false;
        }
        if (!answers_) {
            return;
        }
        if (asked_++ == 0) {
            answer_due_ = now + kAnswerWait;
        }
        screen_.ask();
        awaiting_ = purpose;
    }

    // An answer: only the last question's is awaited, and a report nobody asked for (a key that
    // looks like one) is none.
    void answered(editing::Press report) {
        if (asked_ == 0) {
            return;
        }
        answer_due_ = std::chrono::steady_clock::now() + kAnswerWait;  // for the next one
        if (--asked_ > 0) {
            return;
        }
        const Awaiting purpose = awaiting_;
        awaiting_ = Awaiting::nothing;
        if (purpose == Awaiting::start) {
            screen_.place(report.column);
        } else if (purpose == Awaiting::width) {
            screen_.redraw(editor_.reply(), editor_.cursor(), false, report.row, report.column);
        }
    }

    // Answers still to come when the editor stops, which the terminal would otherwise show
    // and pass on to the shell once its usual settings are back. Whatever else comes with them
    // is past the last reply, and would have been read and left all the same.
    void take_late_answers() {
        awaiting_ = Awaiting::nothing;  // nothing is drawn any more
        while (answers_ && asked_ > 0 && !input_gone_) {
            const Wait wait = wait_for_input(answer_wait());
            if (wait == Wait::awake) {
                woken = 0;  // a new size: nothing is drawn any more
                continue;
            }
            if (wait != Wait::ready) {
                return;
            }
            char bytes[256];
            int error = 0;
            const std::size_t got = raw_.read(bytes, sizeof bytes, error);
            if (got == 0) {
                return;
            }
            for (std::size_t i = 0; i < got; ++i) {
                if (const editing::Press press =
                        decoder_.feed(static_cast<unsigned char>(bytes[i]));
                    press.key == editing::Key::position) {
                    answered(press);
                }
            }
        }
    }

    bool apply(editing::Press press) {
        if (press.key == editing::Key::position) {
            answered(press);
            return false;
        }
        switch (editor_.apply(press)) {
            case editing::Outcome::finished:
                screen_.enter(editor_.reply());
                line_ = editor_.reply() + '\n';
                next_ = 0;
                return true;
            case editing::Outcome::ended:
                ended_ = true;
                return true;
            case editing::Outcome::edited:
                return false;
        }
        return false;
    }

    void edit_a_line() {
        line_.clear();
        next_ = 0;
        if (!started_) {
            started_ = true;
            start();
            if (passing_) {
                return;
            }
        }
        screen_.begin();
        editor_.start();
        ask(Awaiting::start);
        auto drawn_at = std::chrono::steady_clock::now();
        while (!apply_keys()) {
            // A paste comes in full reads, one straight after another: the screen is drawn once
            // it pauses, or every kPasteDrawn while it lasts, as each drawing rewrites the
            // whole reply after the cursor.
            const auto now = std::chrono::steady_clock::now();
            const bool pasting = taken_ >= kPasteRead && now - drawn_at < kPasteDrawn;
            // A new width, whether its signal has come or is still on its way, is seen to before
            // anything is drawn: the keys typed since are drawn at the width the terminal has.
            if (!pasting && awaiting_ == Awaiting::nothing && screen_.width_changed()) {
                ask(Awaiting::width);
                if (!answers_) {
                    screen_.redraw(editor_.reply(), editor_.cursor(), false, 0, 0);
                }
            }
            if (!pasting && awaiting_ == Awaiting::nothing) {
                screen_.draw(editor_.reply(), editor_.cursor());
                drawn_at = now;
            }
            const Wait wait =
                wait_for_input(decoder_.in_control_string()     ? editing::KeyDecoder::kTypedGap
                               : decoder_.open()                ? editing::KeyDecoder::kSequenceWait
                               : awaiting_ != Awaiting::nothing ? answer_wait()
                               : pasting                        ? kPasteGap
                                                                : -1);
            if (wait == Wait::awake) {
                woken = 0;
                if (resumed()) {
                    awaiting_ = Awaiting::nothing;  // an answer on the screen before the stop
                    screen_.redraw(editor_.reply(), editor_.cursor(), true, 0, 0);
                }  // a new width is seen to at the loop's next turn
            } else if (wait == Wait::timeout && !decoder_.open()) {
                taken_ = 0;  // the paste has paused: the screen is drawn
                if (awaiting_ != Awaiting::nothing && answer_wait() == 0) {
                    answers_ = false;  // a new width still to draw is drawn without an answer
                    awaiting_ = Awaiting::nothing;
                }
            } else if (wait == Wait::timeout) {
                taken_ = 0;
                // The letters typed after an Alt-key that looked like a control string's start.
                std::string typed_after;
                if (apply(decoder_.expire(&typed_after))) {
                    break;
                }
                pending_ = typed_after;
                used_ = 0;
            } else if (take_keys()) {
                break;
            }
        }
        if (ended_) {
            stop();
        }
    }

    // Milliseconds left for the oldest question's answer.
    int answer_wait() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            answer_due_ - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(left.count(), 0));
    }

    static constexpr std::chrono::milliseconds kAnswerWait{500};

    // A read of at least kPasteRead bytes is a paste's (keys come a few bytes a read); the
    // paste has paused once no byte comes for kPasteGap milliseconds: long enough that a
    // terminal on a busy machine, or at the end of a slow link, seldom pauses that long in
    // the middle of a paste, short enough that its end shows at once.
    static constexpr std::size_t kPasteRead = 256;
    static constexpr int kPasteGap = 50;
    static constexpr std::chrono::milliseconds kPasteDrawn{500};

    Source& raw_;
    Source& typed_;
    bool utf8_;
    EditingScreen screen_;
    encoding::Utf8Decoder utf8_decoder_;
    editing::KeyDecoder decoder_;
    editing::Editor editor_;
    std::string pending_;  // keys' bytes taken from the terminal, applied up to used_
    std::size_t used_ = 0;
    std::size_t taken_ = 0;  // bytes of the last read from the terminal
    std::string line_;       // the finished line with its line break, handed out from next_
    std::size_t next_ = 0;
    bool started_ = false;
    bool passing_ = false;
    bool ended_ = false;
    bool input_gone_ = false;  // the terminal's input ended or failed
    int error_ = 0;
    bool answers_ = true;  // the terminal answers where its cursor is
    int asked_ = 0;        // questions not answered yet
    Awaiting awaiting_ = Awaiting::nothing;
    std::chrono::steady_clock::time_point answer_due_;  // of the oldest question's answer
};

EditingSource* the_editor = nullptr;

}  // namespace

Source* editing_source(Source& raw, Source& typed, bool utf8, Output& out) {
    if (!wanted()) {
        return nullptr;
    }
    static EditingSource source(raw, typed, utf8, out);
    the_editor = &source;
    return &source;
}

void stop_editing() {
    if (the_editor != nullptr) {
        the_editor->stop();
    }
}

}  // namespace console::platform::posix
