#include "engine/pictures/pictureprobe.h"

#include "engine/pictures/bitmapresource.h"

#include <new>

bool DecodesToPicture(const QString &FileName, float Width, float Height, float Dpi) {
  try {
    TdtpBitmapResource probe;
    probe.SetStorage(skExternal);
    probe.LoadFromFile(FileName, Width, Height, Dpi);
    // The load that follows the trial tells of an incomplete picture.
    probe.SilenceDecodeWarning();
    TdtpBitmapAccess picture(probe);
    return picture && !picture->Empty();
  } catch (const Exception &) {
    return false;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

QString PictureUnreadableText(const QString &FileName) {
  return QStringLiteral("The picture cannot be read: %1").arg(FileName);
}
