// The one way the console module's calls say why they failed.
#pragma once

namespace console {

// Why a call failed: 0 where it did not; else an errno value (on Windows the system's own
// errors too), or the negative of the signal or console event that stopped it. A reason can't
// be dropped unread: a call whose reason is ignored does not compile.
class [[nodiscard]] Reason {
  public:
    constexpr Reason() = default;
    constexpr explicit Reason(int code) : code_(code) {}
    constexpr bool failed() const { return code_ != 0; }
    constexpr int code() const { return code_; }

  private:
    int code_ = 0;
};

}  // namespace console
