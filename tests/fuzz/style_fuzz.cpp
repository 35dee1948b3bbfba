// Fuzz target for the style-file reader: the bytes as a ".vsl" file applied to a shape, in
// libFuzzer's form. Every failure must be a reported error with the shape's undo bracket closed.
#include "effects/effects.h"
#include "effects/stylefiles.h"
#include "engine/document/document.h"
#include "engine/engine.h"
#include "engine/shapes/polygonshape.h"
#include "platform/core/exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static const bool Started = (StartEngine(), RegisterEffects(), true);
  (void)Started;
  // A memory-backed folder where the system has one: the target writes a file per input.
  static QTemporaryDir Dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/orv-style-XXXXXX")
                                                                       : QDir::tempPath() + QStringLiteral("/orv-style-XXXXXX"));
  const QString File = Dir.filePath(QStringLiteral("style.vsl"));
  {
    QFile F(File);
    if (!F.open(QIODevice::WriteOnly)) return 0;
    F.write(reinterpret_cast<const char *>(Data), qint64(Size));
  }
  TdtpDocument Doc;
  auto Made = std::make_unique<TdtpRectangleShape>();
  TdtpRectangleShape *Shape = Made.get();
  Shape->SetBounds(0, 0, 20, 20);
  Doc.AddShape(std::move(Made));
  try {
    ApplyStyleFile(*Shape, File);
  } catch (const Exception &) {
  }
  if (Doc.UpdateCount() != 0 || Doc.UndoStack().GroupCount() != 0) std::abort();
  return 0;
}
