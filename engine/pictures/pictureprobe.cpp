/*
 * Tests a picture file by loading it into a separate resource and decoding it there, so a failure
 * never touches the picture in use. Both public functions share Trial and differ in whether the
 * decoded resource is kept and whether its warning is silenced.
 */
#include "engine/pictures/pictureprobe.h"

#include "engine/pictures/bitmapresource.h"

#include <new>

namespace {

// The file decoded with these settings; nullptr when it gives no picture. A silent trial leaves
// telling of an incomplete picture to the load that follows it.
std::unique_ptr<TdtpBitmapResource> Trial(const QString &FileName, float Width, float Height, float Dpi, QString *Reason,
                                          bool Silent) {
  try {
    auto trial = std::make_unique<TdtpBitmapResource>();
    trial->SetStorage(skExternal);
    trial->LoadFromFile(FileName, Width, Height, Dpi);
    // Must come before the access below, which makes the decode that would give the warning.
    if (Silent) trial->SilenceDecodeWarning();
    {
      // The inner scope ends the access before the resource is handed to the caller.
      TdtpBitmapAccess picture(*trial);
      // An empty result raises no exception, so Reason stays as the caller left it.
      if (!picture || picture->Empty()) return nullptr;
    }
    return trial;
  } catch (const Exception &E) {
    if (Reason) *Reason = E.Message();
    return nullptr;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

} // namespace

bool DecodesToPicture(const QString &FileName, float Width, float Height, float Dpi, QString *Reason) {
  return Trial(FileName, Width, Height, Dpi, Reason, true) != nullptr;
}

std::unique_ptr<TdtpBitmapResource> TryPicture(const QString &FileName, float Width, float Height, float Dpi,
                                               QString *Reason) {
  return Trial(FileName, Width, Height, Dpi, Reason, false);
}

QString PictureUnreadableText(const QString &FileName, const QString &Reason) {
  const QString Text = QStringLiteral("The picture cannot be read: %1").arg(FileName);
  return Reason.isEmpty() ? Text : Text + QLatin1Char('\n') + Reason;
}
