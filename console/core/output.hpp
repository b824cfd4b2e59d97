// Where output bytes go, and the buffer that gathers them: a sink and the Output that hands it
// full buffers, following the column at a console.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/memory.hpp"

namespace console {

// Where output bytes go. `write` puts all of them or fails, setting `error`.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual bool write(const char* data, std::size_t size, int& error) = 0;
};

// Output gathered in one buffer and handed to its sink when the buffer is full or when it is
// flushed. After a failed write, the reason is kept and later output is dropped.
class Output {
  public:
    // A console's output (`at_console`) follows the column where it leaves off; a file's
    // need not.
    // The capacity kInline takes no memory: kSmall bytes inside the Output, as where the
    // memory for a buffer of the capacity asked for can't be had. A larger capacity is taken
    // once the output is more than kSmall bytes.
    explicit Output(Sink& sink, bool at_console = false,
                    std::size_t capacity = std::size_t{1} << 18);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Room for at least `size` more bytes at the returned place, or null where the buffer can
    // never hold that many; `done` says where the bytes written there end.
    char* room(std::size_t size) {
        if (static_cast<std::size_t>(end_ - put_) < size) {
            return make_room(size);
        }
        return put_;
    }
    // Copies the bytes in, however many there are.
    void write(const char* data, std::size_t size);
    void done(char* end) {
        put_ = end;
        if (put_ >= full_) {
            hand_off();
        }
    }
    void flush();
    int error() const { return error_; }
    // The column where the output handed to the sink left off: 0 after a line break or a
    // carriage return, a tab to the next multiple of 8, every other byte one. Only followed
    // at a console.
    std::size_t column() const { return column_; }
    // The bytes of that last line, when it is no longer than kLastLine bytes.
    std::string_view last_line() const {
        return last_line_whole_ ? std::string_view(last_line_.data(), last_line_size_)
                                : std::string_view();
    }
    // The output handed so far has left the cursor at the start of a line, whatever its bytes
    // (a line editor's moves and clears, which take no column).
    void at_line_start() {
        column_ = 0;
        last_line_size_ = 0;
        last_line_whole_ = true;
    }
    static constexpr std::size_t kLastLine = 1024;
    static constexpr std::size_t kSmall = 4096;
    static constexpr std::size_t kInline = 0;
    static constexpr std::size_t kSlack = 256;  // past the capacity, for the piece that fills it

  private:
    void hand_off();
    bool grow();
    std::size_t take();
    void write_out(std::size_t size);
    void use(Block<char> buffer, std::size_t size);
    void use_small();
    char* make_room(std::size_t size);
    void follow_column(const char* data, std::size_t size);

    Sink& sink_;
    std::size_t capacity_;
    std::size_t wanted_;  // the capacity asked for
    Block<char> owned_;   // the buffer in use, unless it is `small_`
    char* buffer_;        // left uninitialised: no page is touched before it is used
    std::size_t size_;
    char* put_;
    char* full_;  // from here on the buffer is written out
    char* end_;
    int error_ = 0;
    bool at_console_;
    std::size_t column_ = 0;
    std::array<char, kLastLine> last_line_;
    std::size_t last_line_size_ = 0;
    bool last_line_whole_ = true;  // no byte of it was left out
    // The buffer of a small output, and of any output where memory for a larger one is short.
    std::array<char, kSmall + kSlack> small_;
};

}  // namespace console
