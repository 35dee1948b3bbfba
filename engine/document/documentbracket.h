#pragma once
// TBracket: closes an update or undo bracket of the document also when the body raises. A
// close that raises while an exception is in flight is swallowed; otherwise it propagates.

#include <exception>
#include <utility>

template <class TOpen, class TClose> class TBracket {
public:
  TBracket(TOpen Open, TClose Close) : FClose(std::move(Close)) { Open(); }
  ~TBracket() noexcept(false) {
    if (std::uncaught_exceptions() > FExceptions) {
      try {
        FClose();
      } catch (...) {
      }
    } else {
      FClose();
    }
  }
  TBracket(const TBracket &) = delete;
  TBracket &operator=(const TBracket &) = delete;

private:
  TClose FClose;
  int FExceptions = std::uncaught_exceptions();
};

// For members of TdtpDocument.
#define ORV_UPDATE_BRACKET TBracket updateBracket([this] { BeginUpdate(); }, [this] { EndUpdate(); })
#define ORV_UNDO_BRACKET TBracket undoBracket([this] { BeginUndo(); }, [this] { EndUndo(); })
