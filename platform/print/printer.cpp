// Printing through QPrinter, its pictures drawn on a thread of the job's own.

#include "platform/print/printer.h"

#include "platform/core/exception.h"
#include "platform/gfx/bitmap32.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The steps of a job in their order, run one after another on the queue's thread.
class TQtPrinter::TQueue {
public:
  TQueue() : FThread([this] { Run(); }) {}
  ~TQueue() {
    {
      std::lock_guard<std::mutex> g(FLock);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
  }
  void Post(std::function<bool()> Step) {
    {
      std::lock_guard<std::mutex> g(FLock);
      FSteps.push_back(std::move(Step));
    }
    FChanged.notify_all();
  }
  // Waits until every step posted has run; false when one of them failed (told once).
  bool Wait() {
    std::unique_lock<std::mutex> l(FLock);
    FChanged.wait(l, [this] { return FSteps.empty() && !FRunning; });
    const bool ok = !FFailed;
    FFailed = false;
    return ok;
  }

private:
  void Run() {
    std::unique_lock<std::mutex> l(FLock);
    for (;;) {
      FChanged.wait(l, [this] { return FStop || !FSteps.empty(); });
      // What was posted is still done before the queue stops.
      if (FSteps.empty()) return;
      std::function<bool()> step = std::move(FSteps.front());
      FSteps.pop_front();
      FRunning = true;
      l.unlock();
      bool ok = false;
      try {
        ok = step();
      } catch (...) {
        // Told as a failure to the job's next call.
      }
      l.lock();
      FRunning = false;
      FFailed = FFailed || !ok;
      FChanged.notify_all();
    }
  }
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::function<bool()>> FSteps;
  bool FRunning = false, FFailed = false, FStop = false;
  std::thread FThread;
};

// The job's canvas: a picture is copied and drawn on the queue's thread.
class TQtPrinter::TQueuedCanvas : public TOutputCanvas {
public:
  explicit TQueuedCanvas(TQtPrinter &Owner) : FOwner(Owner) {}
  void StretchBitmap(const TRect &Rect, const TBitmap32 &Bitmap) override {
    if (Bitmap.Empty() || Rect.IsEmpty()) return;
    // The copy of the picture before may still be drawn.
    FOwner.Drain();
    FPicture.SetSizeUninitialised(Bitmap.Width(), Bitmap.Height());
    std::copy(Bitmap.Bits(), Bitmap.Bits() + Bitmap.CellCount(), FPicture.Bits());
    QPainter *painter = FOwner.FPainter.get();
    FOwner.FQueue->Post([this, painter, Rect] {
      TPainterCanvas(*painter).StretchBitmap(Rect, FPicture);
      return true;
    });
  }
  bool Printing() const override { return FOwner.FPrinter.printerState() == QPrinter::Active; }

private:
  TQtPrinter &FOwner;
  TBitmap32 FPicture;
};

TQtPrinter::TQtPrinter(QPrinter &Printer) : FPrinter(Printer) {}

TQtPrinter::~TQtPrinter() {
  FQueue.reset();
  if (FPainter && FPainter->isActive()) FPainter->end();
}

void TQtPrinter::Drain() {
  if (FQueue && !FQueue->Wait()) throw Exception(QStringLiteral("Printer is not printing"));
}

void TQtPrinter::BeginDoc() {
  FQueue.reset();
  FPainter = std::make_unique<QPainter>();
  if (!FPainter->begin(&FPrinter)) {
    FPainter.reset();
    throw Exception(QStringLiteral("Printer is not ready"));
  }
  FQueue = std::make_unique<TQueue>();
  FCanvas = std::make_unique<TQueuedCanvas>(*this);
}

void TQtPrinter::NewPage() {
  if (!FPainter || !FQueue) throw Exception(QStringLiteral("Printer is not printing"));
  QPrinter *printer = &FPrinter;
  FQueue->Post([printer] { return printer->newPage(); });
}

void TQtPrinter::EndDoc() {
  // The pages queued are printed before the job ends; a failure among them still ends it.
  bool ok = true;
  if (FQueue) ok = FQueue->Wait();
  FQueue.reset();
  FCanvas.reset();
  if (FPainter) FPainter->end();
  FPainter.reset();
  if (!ok) throw Exception(QStringLiteral("Printer is not printing"));
}

bool TQtPrinter::Aborted() const { return FPrinter.printerState() == QPrinter::Aborted; }

TRect TQtPrinter::PhysicalRect() const {
  const QRect r = FPrinter.pageLayout().fullRectPixels(FPrinter.resolution());
  return TRect{0, 0, r.width(), r.height()};
}

TPoint TQtPrinter::PhysicalOffset() const {
  const QRect paper = FPrinter.pageLayout().fullRectPixels(FPrinter.resolution());
  const QRect paint = FPrinter.pageLayout().paintRectPixels(FPrinter.resolution());
  return TPoint{paint.left() - paper.left(), paint.top() - paper.top()};
}

TOutputCanvas &TQtPrinter::Canvas() {
  if (!FCanvas) throw Exception(QStringLiteral("Printer is not printing"));
  return *FCanvas;
}
