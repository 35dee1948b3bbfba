/*
 * Maps cursor numbers to Qt cursors through a process-wide list guarded by a mutex. Registering
 * stores just the path and hot spot; ScreenCursor turns them into a cursor when asked, and falls
 * back to the built-in shapes for numbers not in the list.
 */
#include "platform/ui/screencursors.h"

#include <QPixmap>

#include <map>
#include <mutex>

namespace {

struct TCursorEntry {
  QString Path;
  int HotX = 0, HotY = 0;
};

// A local static is built on the first call, so registration works even during the start-up of
// other globals.
std::mutex &ListLock() {
  static std::mutex lock;
  return lock;
}

// Callers must hold ListLock while they use the reference.
std::map<int, TCursorEntry> &CursorList() {
  static std::map<int, TCursorEntry> list;
  return list;
}

// Copies the entry out, so the image is loaded after the lock is released.
bool Lookup(int Number, TCursorEntry &Entry) {
  std::lock_guard<std::mutex> guard(ListLock());
  const auto it = CursorList().find(Number);
  if (it == CursorList().end()) return false;
  Entry = it->second;
  return true;
}

// The platform's own numbers.
Qt::CursorShape BuiltInShape(int Number) {
  switch (Number) {
  case -2:
    return Qt::ArrowCursor;
  case -3:
    return Qt::CrossCursor;
  case -4:
    return Qt::IBeamCursor;
  case -5:
  case -22:
    return Qt::SizeAllCursor;
  case -6:
    return Qt::SizeBDiagCursor;
  case -7:
  case -15:
    return Qt::SizeVerCursor;
  case -8:
    return Qt::SizeFDiagCursor;
  case -9:
  case -14:
    return Qt::SizeHorCursor;
  case -10:
    return Qt::UpArrowCursor;
  case -11:
  case -17:
    return Qt::WaitCursor;
  case -12:
  case -13:
    return Qt::DragMoveCursor;
  case -16:
    return Qt::ForbiddenCursor;
  case -18:
    return Qt::ForbiddenCursor;
  case -19:
    return Qt::BusyCursor;
  case -20:
    return Qt::WhatsThisCursor;
  case -21:
    return Qt::PointingHandCursor;
  default:
    return Qt::ArrowCursor;
  }
}

} // namespace

void RegisterScreenCursor(int Number, const QString &ImagePath, int HotX, int HotY) {
  std::lock_guard<std::mutex> guard(ListLock());
  CursorList()[Number] = TCursorEntry{ImagePath, HotX, HotY};
}

bool IsScreenCursorRegistered(int Number) {
  std::lock_guard<std::mutex> guard(ListLock());
  return CursorList().count(Number) != 0;
}

QCursor ScreenCursor(int Number) {
  TCursorEntry entry;
  // The list is asked first, so registering -11 overrides the built-in wait shape.
  if (!Lookup(Number, entry)) return QCursor(BuiltInShape(Number));
  const QPixmap image(entry.Path);
  if (image.isNull()) return QCursor(Qt::ArrowCursor);
  return QCursor(image, entry.HotX, entry.HotY);
}

bool ScreenCursorImageLoads(int Number) {
  TCursorEntry entry;
  return Lookup(Number, entry) && !QPixmap(entry.Path).isNull();
}
