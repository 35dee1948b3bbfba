#include "engine/pictures/pictureprobe.h"

#include "engine/pictures/bitmapresource.h"

#include <new>

bool DecodesToPicture(const QString &FileName, float Width, float Height, float Dpi, QString *Reason) {
  try {
    TdtpBitmapResource probe;
    probe.SetStorage(skExternal);
    probe.LoadFromFile(FileName, Width, Height, Dpi);
    // The load that follows the trial tells of an incomplete picture.
    probe.SilenceDecodeWarning();
    TdtpBitmapAccess picture(probe);
    return picture && !picture->Empty();
  } catch (const Exception &E) {
    if (Reason) *Reason = E.Message();
    return false;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

QString PictureUnreadableText(const QString &FileName, const QString &Reason) {
  const QString Text = QStringLiteral("The picture cannot be read: %1").arg(FileName);
  return Reason.isEmpty() ? Text : Text + QLatin1Char('\n') + Reason;
}
