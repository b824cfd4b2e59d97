// The background writer's thread: one buffer at a time, its error kept for the program.
#include "background_writer_posix.hpp"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <exception>

#include "signals_posix.hpp"

namespace console::platform::posix {

// Waits for a write under way, but a buffer that run has not yet taken is dropped, as quit_ is
// tested first.
BackgroundWriter::~BackgroundWriter() {
    if (thread_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

// Replaces the buffer without waiting, so finish must come between two starts.
bool BackgroundWriter::start(const char* data, std::size_t size) {
    if (!thread_.joinable() && !start_thread()) {
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        data_ = data;
        size_ = size;
        pending_ = true;
    }
    changed_.notify_all();
    return true;
}

// Returns at once with 0 before any start; later, an error stays until the next write ends.
bool BackgroundWriter::finish(int& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    error = failure_;
    return failure_ == 0;
}

bool BackgroundWriter::start_thread() {
    if (stop_alarm_descriptor() < 0) {
        return false;
    }
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    // A new thread inherits its creator's mask, so signals are blocked before it exists.
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::exception&) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread_.joinable();
}

void BackgroundWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || quit_; });
        if (quit_) {
            return;
        }
        // pending_ stays true during the unlocked write, which keeps finish waiting.
        lock.unlock();
        int error = 0;
        const bool written = sink_.write(data_, size_, error);
        lock.lock();
        // A failure that left error at 0 becomes EIO, since finish reads 0 as success.
        failure_ = written ? 0 : error == 0 ? EIO : error;
        pending_ = false;
        changed_.notify_all();
    }
}

}  // namespace console::platform::posix
