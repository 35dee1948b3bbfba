#include "engine/pictures/viewdecode.h"

#include "platform/core/rowpool.h"
#include "platform/imaging/jpegstrips.h"

TViewDecode::TViewDecode(TDecode Decode, float Dpi)
    : FDpi(Dpi), FThread([this, Decode = std::move(Decode)] {
        {
          const TJpegDecodeCancel cancel(FCancel);
          // The thread that started it goes on meanwhile and keeps a processor; of many workers
          // one less costs the decode little, of a few too much.
          const TRowPool::TSpare spare(TRowPool::Instance().WorkerCount() >= 12 ? 1 : 0);
          try {
            FPicture = Decode(FWarning);
          } catch (...) {
            FError = std::current_exception();
          }
        }
        FEnded.store(true, std::memory_order_release);
      }) {}

TViewDecode::~TViewDecode() {
  FCancel.store(true, std::memory_order_relaxed);
  if (FThread.joinable()) FThread.join();
}

std::unique_ptr<TBitmap32> TViewDecode::Take(QString &Warning) {
  if (FThread.joinable()) FThread.join();
  if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
  Warning = FWarning;
  return std::move(FPicture);
}
