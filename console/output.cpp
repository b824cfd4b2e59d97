// The output buffer: full buffers handed to the sink, behind the program where it can, and the
// column a console's output leaves off at.
#include "output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace console {

Output::Output(Sink& sink, bool at_console, std::size_t capacity)
    : sink_(sink), capacity_(capacity), size_(0), at_console_(at_console) {
    Block<char> buffer;
    if (capacity != kInline) {
        buffer = allocate<char>(capacity + kSlack);
    }
    if (buffer) {
        use(std::move(buffer), capacity + kSlack);
    } else {
        use_small();
    }
}

void Output::use(Block<char> buffer, std::size_t size) {
    owned_ = std::move(buffer);
    buffer_ = owned_.get();
    size_ = size;
    put_ = buffer_;
    full_ = buffer_ + std::min(capacity_, size);
    end_ = buffer_ + size;
}

void Output::use_small() {
    owned_.reset();
    capacity_ = kSmall;
    buffer_ = small_.data();
    size_ = small_.size();
    put_ = buffer_;
    full_ = buffer_ + capacity_;
    end_ = buffer_ + size_;
}

void Output::hand_off() {
    pass(true);
}

void Output::flush() {
    pass(false);
}

// Gives the buffer's bytes to the sink. A full buffer (`behind`) goes to a sink that writes
// behind the program in a buffer of its own, still being written on return while the output
// goes on in the other; all else is written at once, after the bytes given before it.
void Output::pass(bool behind) {
    const auto size = static_cast<std::size_t>(put_ - buffer_);
    if (at_console_) {
        follow_column(buffer_, size);
    }
    put_ = buffer_;
    settle();
    if (size == 0 || error_ != 0) {
        return;
    }
    if (behind && owned_ && !spare_ && sink_.behind()) {
        spare_ = allocate<char>(capacity_ + kSlack);
        spare_size_ = capacity_ + kSlack;
    }
    if (!behind || !spare_) {
        if (!sink_.write(buffer_, size, error_) && error_ == 0) {
            error_ = EIO;
        }
        return;
    }
    sink_.write_behind(buffer_, size);
    writing_ = true;
    std::swap(owned_, spare_);
    const std::size_t written_size = size_;
    use(std::move(owned_), spare_size_);
    spare_size_ = written_size;
}

void Output::settle() {
    if (writing_) {
        writing_ = false;
        if (!sink_.settle(error_) && error_ == 0) {
            error_ = EIO;
        }
    }
}

void Output::follow_column(const char* data, std::size_t size) {
    const char* p = data + size;
    while (p != data && p[-1] != '\n' && p[-1] != '\r') {
        --p;
    }
    if (p != data) {
        column_ = 0;
        last_line_size_ = 0;
    }
    const char* const end = data + size;
    const std::size_t kept =
        std::min(static_cast<std::size_t>(end - p), kLastLine - last_line_size_);
    std::memcpy(last_line_.data() + last_line_size_, p, kept);
    last_line_size_ += kept;
    for (; p != end; ++p) {
        column_ = *p == '\t' ? (column_ / 8 + 1) * 8 : column_ + 1;
    }
}

// Writes the buffer out, and makes it larger when one piece is larger than the whole; null
// where there is no memory for that.
char* Output::make_room(std::size_t size) {
    hand_off();
    if (static_cast<std::size_t>(end_ - put_) < size) {
        Block<char> larger = allocate<char>(size);
        if (!larger) {
            return nullptr;
        }
        use(std::move(larger), size);
    }
    return put_;
}

void Output::write(const char* data, std::size_t size) {
    while (size > 0) {
        if (put_ == end_) {
            hand_off();
        }
        const std::size_t part = std::min(size, static_cast<std::size_t>(end_ - put_));
        std::memcpy(put_, data, part);
        data += part;
        size -= part;
        done(put_ + part);
    }
}

}  // namespace console
