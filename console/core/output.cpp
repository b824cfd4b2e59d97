// The output buffer: full buffers handed to the sink, and the column a console's output leaves
// off at.
#include "core/output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace console {

// A capacity larger than the small buffer is taken only once the output outgrows that one, so
// that a short dialogue asks for no memory at all.
Output::Output(Sink& sink, bool at_console, std::size_t capacity)
    : sink_(sink), capacity_(capacity), wanted_(capacity), size_(0), at_console_(at_console) {
    Block<char> buffer;
    if (capacity != kInline && capacity <= kSmall) {
        buffer = allocate<char>(capacity + kSlack);
    }
    if (buffer) {
        use(std::move(buffer), capacity + kSlack);
    } else {
        use_small();
    }
}

// The small buffer full, its bytes go on in one of the capacity asked for, where there is memory
// for it; false where the output stays as it is.
bool Output::grow() {
    if (owned_ || wanted_ <= kSmall) {
        return false;
    }
    Block<char> larger = allocate<char>(wanted_ + kSlack);
    if (!larger) {
        wanted_ = kSmall;
        return false;
    }
    const auto size = static_cast<std::size_t>(put_ - buffer_);
    std::memcpy(larger.get(), buffer_, size);
    capacity_ = wanted_;
    use(std::move(larger), wanted_ + kSlack);
    put_ = buffer_ + size;
    return true;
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

// The buffer's bytes, taken for the sink: the column followed and the buffer empty again; none
// once a write has failed.
std::size_t Output::take() {
    const auto size = static_cast<std::size_t>(put_ - buffer_);
    if (at_console_) {
        follow_column(buffer_, size);
    }
    put_ = buffer_;
    return error_ == 0 ? size : 0;
}

void Output::flush() {
    if (const std::size_t size = take()) {
        write_out(size);
    }
}

// A full buffer: its bytes go on in a larger one where the small one was outgrown, or else are
// written out.
void Output::hand_off() {
    if (grow()) {
        return;
    }
    flush();
}

void Output::write_out(std::size_t size) {
    if (!sink_.write(buffer_, size, error_) && error_ == 0) {
        error_ = EIO;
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
        last_line_whole_ = true;
    }
    const char* const end = data + size;
    const std::size_t kept =
        std::min(static_cast<std::size_t>(end - p), kLastLine - last_line_size_);
    last_line_whole_ = last_line_whole_ && kept == static_cast<std::size_t>(end - p);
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
