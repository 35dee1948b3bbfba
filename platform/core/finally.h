#pragma once
// Runs a closing step when the scope ends. While an exception is passing, an exception of
// the step itself is swallowed so that the first one reaches the caller.

#include <exception>
#include <utility>

template <class TFn> class TFinally {
public:
  explicit TFinally(TFn Fn) : FFn(std::move(Fn)) {}
  ~TFinally() noexcept(false) {
    if (std::uncaught_exceptions() > FExceptions) {
      try {
        FFn();
      } catch (...) {
      }
    } else {
      FFn();
    }
  }
  TFinally(const TFinally &) = delete;
  TFinally &operator=(const TFinally &) = delete;

private:
  TFn FFn;
  int FExceptions = std::uncaught_exceptions();
};
