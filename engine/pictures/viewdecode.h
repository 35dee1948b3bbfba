#pragma once
// A picture decoded for the screen on a thread of its own, so that the program goes on (reading
// the rest of a page, laying out its texts) while the row pool decodes. The decode works on
// what it was given (a share of the resource's bytes and its sizes): it touches no resource and
// takes no lock, so the resource lock may be held while it is waited for. Whoever holds it takes
// the picture or gives the decode up.

#include "platform/gfx/bitmap32.h"

#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

class TViewDecode {
public:
  // Makes the picture, with the reader's warning for a picture decoded only in part.
  using TDecode = std::function<std::unique_ptr<TBitmap32>(QString &Warning)>;

  // Starts Decode on a thread of its own; the picture is for the view at Dpi dots per inch.
  TViewDecode(TDecode Decode, float Dpi);
  // Gives the decode up (a JPEG decode on the row pool stops early) and waits for its thread.
  ~TViewDecode();
  TViewDecode(const TViewDecode &) = delete;
  TViewDecode &operator=(const TViewDecode &) = delete;

  float Dpi() const { return FDpi; }
  // Whether the decode has ended (its picture or error waits to be taken).
  bool Ended() const { return FEnded.load(std::memory_order_acquire); }
  // Waits for the decode and gives its picture and warning, or raises what it raised. Once.
  std::unique_ptr<TBitmap32> Take(QString &Warning);

private:
  const float FDpi;
  std::atomic<bool> FCancel{false}, FEnded{false};
  std::unique_ptr<TBitmap32> FPicture;
  QString FWarning;
  std::exception_ptr FError;
  std::thread FThread; // last: started when the fields above exist
};
