// Inserting pictures by kind: photos into photo shapes, frames over and backgrounds below the
// page's shapes, clip-art beside them.

#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/resourcethread.h"

#include <cmath>
#include <new>

// Puts the picture into a shape already on the page when IntoShape is set and the point hits a
// fitting one; otherwise it sets up a new shape completely and adds it to the page last, so every
// early return before that leaves the page's shape list as it was.
void TdtpDocument::InsertImageByKind(const QString &FileName, TPoint ScreenPoint, float Reduction, bool IntoShape,
                                     const QString &Kind) {
  TdtpPage *page = GetCurrentPage();
  // Written as a negated test so that a NaN Reduction is turned away as well as zero, since the
  // next lines divide by it.
  if (!page || !(Reduction > 0)) return;
  const float renderDpi = RenderDPI();
  const float dpi = renderDpi * 2 / Reduction;
  const float pageWidth = page->DocWidth(), pageHeight = page->DocHeight();

  // Later matches overwrite earlier ones, so the indices end at the highest frame and background
  // in the list; -1 means there is none.
  int photoCount = 0, lastFrame = -1, lastBackGr = -1;
  for (int i = 0; i < page->GetShapeCount(); ++i) {
    const QString name = page->GetShapes(i)->GetName();
    if (name == QLatin1String("Photo")) ++photoCount;
    else if (name == QLatin1String("Frame")) lastFrame = i;
    else if (name == QLatin1String("BackGr")) lastBackGr = i;
  }

  const TPoint client = FControl ? [&] {
    const QPoint p = FControl->viewport()->mapFromGlobal(QPoint(ScreenPoint.X, ScreenPoint.Y));
    return TPoint{p.x(), p.y()};
  }()
                                 : ScreenPoint;
  uint8_t hitKind = 0;
  TdtpShape *hit = FindSelectableShapeAt(client, hitKind);

  auto replace = [&](TdtpCropBitmap &Target, bool KeepBox, bool Recentre) {
    Target.ReplacePicture(FileName, pageWidth, pageHeight, dpi, KeepBox, Recentre);
  };

  if (IntoShape && hitKind == 1 && hit) {
    if (auto *crop = dynamic_cast<TdtpCropBitmap *>(hit)) {
      if (crop->GetName() == Kind) {
        replace(*crop, Kind != QLatin1String("Clipart"), true);
        return;
      }
      // A frame or background dropped on a crop shape of another kind replaces the page's existing
      // one. A frame at index 0 does not qualify and goes on to the insertion below, which removes
      // it and adds the new one.
      if (Kind == QLatin1String("Frame") && lastFrame >= 1) {
        if (auto *frame = dynamic_cast<TdtpCropBitmap *>(page->GetShapes(lastFrame))) {
          replace(*frame, true, false);
          return;
        }
      }
      if (Kind == QLatin1String("BackGr") && lastBackGr >= 0) {
        if (auto *back = dynamic_cast<TdtpCropBitmap *>(page->GetShapes(lastBackGr))) {
          replace(*back, true, false);
          return;
        }
      }
    }
  }

  auto shape = std::make_unique<TdtpCropBitmap>();
  // The reference stays in use after the pointer has been moved into the page.
  TdtpCropBitmap &s = *shape;
  s.SetDocument(this);
  s.SetTag(1450);
  s.SetPreserveAspect(true);
  s.SetName(Kind);
  s.SetStoredCropRect(TRect{-1, -1, -1, -1});
  const bool isFrame = Kind == QLatin1String("Frame"), isBackGr = Kind == QLatin1String("BackGr");
  const bool isClipart = Kind == QLatin1String("Clipart");
  if ((photoCount > 0 && !isFrame && !isBackGr) || isClipart || (lastBackGr >= 0 && Kind == QLatin1String("Photo")))
    s.SetAdaptAspectToImage(true);
  try {
    s.Image()->LoadFromFile(FileName, pageWidth, pageHeight, dpi);
  } catch (const Exception &) {
    return;
  }
  const QSize picture = s.PictureSize();
  // An empty picture would make k zero further down, and the size is divided by k.
  if (picture.isEmpty()) return;
  const TFloatPoint at = page->ScreenToShape(TFloatPoint{float(client.X), float(client.Y)});
  // This position lasts only for clip-art and added photos; the other branches set bounds from the
  // page's corner.
  s.SetDocPosition(at.X, at.Y);

  auto fixPage = [&] {
    s.SetBounds(0, 0, pageWidth, pageHeight);
    s.SetAllowSelect(true);
    s.SetAllowResize(false);
    s.SetAllowMove(false);
    s.SetAllowRotate(false);
  };
  // Photos go below a frame.
  auto belowFrame = [&] { return lastFrame >= 0 ? page->GetShapeCount() - 1 : page->GetShapeCount(); };
  const double w = picture.width(), h = picture.height();
  if (isFrame) {
    fixPage();
    // The index from the scan still holds because the old frame goes before the new one is added.
    if (lastFrame >= 0) RemoveShape(page->GetShapes(lastFrame));
    AddShape(std::move(shape));
  } else if (isBackGr) {
    fixPage();
    const bool overOther = hit && hitKind == 1 && !dynamic_cast<TdtpCropBitmap *>(hit);
    if (overOther) s.SetForceCached(true);
    InsertShape(0, std::move(shape));
    if (overOther) InvalidateShape(&s);
  } else if (isClipart || photoCount > 0 || lastBackGr >= 0) {
    if (s.DocLeft() < 0) s.SetDocPosition(pageWidth / 8, pageHeight / 8);
    // The pixel count cancels out, so pictures of any resolution cover the same area. At 300 dpi
    // on a 210 x 297 page, 3000 x 2000 pixels give k = 2.45 and about 104 x 69 mm.
    const double k = std::sqrt(w * h / (double(pageHeight) * pageWidth)) / 4;
    s.SetDocSize(float(w / renderDpi * 25.4 / k), float(h / renderDpi * 25.4 / k));
    InsertShape(isClipart ? page->GetShapeCount() : belowFrame(), std::move(shape));
  } else {
    const double mmWidth = w * Reduction / renderDpi * 25.4, mmHeight = h * Reduction / renderDpi * 25.4;
    // Reduction counts in this test: at 300 dpi, 1500 pixels with Reduction 2 make 254 mm, so a
    // 210 mm page is filled.
    if (mmWidth >= pageWidth || mmHeight >= pageHeight) s.SetBounds(0, 0, pageWidth, pageHeight);
    else s.SetBounds(0, 0, float(w / renderDpi * 25.4), float(h / renderDpi * 25.4));
    s.SetCropRect(s.GetCenteredCropRect());
    s.StoreAspect();
    InsertShape(belowFrame(), std::move(shape));
  }
}
