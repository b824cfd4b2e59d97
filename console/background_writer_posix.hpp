// A thread that writes one buffer at a time to a sink while the program goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "output.hpp"

namespace console::platform::posix {

// `start` hands the writer a buffer, which stays untouched until `finish` has waited for it and
// told its error. The thread is started by the first `start`, with every signal held back, so
// that each is taken by the program's own thread, whose waits they cut short; the writer's own
// waits end on the stop alarm. Where there is no alarm or thread to be had, `start` is false.
class BackgroundWriter {
  public:
    explicit BackgroundWriter(Sink& sink) : sink_(sink) {}
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;
    ~BackgroundWriter();

    bool start(const char* data, std::size_t size);
    bool finish(int& error);

  private:
    bool start_thread();
    void run();

    Sink& sink_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool pending_ = false;
    bool quit_ = false;
    int failure_ = 0;
};

}  // namespace console::platform::posix
