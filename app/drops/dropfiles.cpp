/*
 * Takes a file path out of a drop's mime data, checks that it names a picture with a raster
 * reader, and corrects where a placed shape lies on its page and in the stacking order. The
 * functions keep no state between calls. Placement is measured on bounding boxes, while the
 * stacking change goes through the document by extracting and reinserting the shape.
 */
#include "app/drops/dropfiles.h"

#include "calendar/textnewbaseshape.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/raster.h"
#include "engine/text/textbaseshape.h"
#include "library/thumbnailgrid.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <memory>

QString FirstDroppedFile(const QMimeData *Data) {
  if (!Data) return {};
  int index = -1;
  QString path;
  if (ReadThumbnailDrag(Data, index, path)) return path;
  if (!Data->hasUrls()) return {};
  const QList<QUrl> urls = Data->urls();
  return urls.isEmpty() ? QString() : urls.first().toLocalFile();
}

bool IsReadablePicture(const QString &File) {
  return !File.isEmpty() && QFileInfo(File).isFile() && FindRasterClassByFileName(File) != nullptr;
}

void FitIntoPage(TdtpShape &Shape, const TdtpPage &Page, float Margin) {
  const float pageWidth = Page.DocWidth(), pageHeight = Page.DocHeight();
  // Written as negated comparisons so that NaN is turned away along with zero and negative sizes;
  // the shape then stays as it was.
  if (!(pageWidth > 0) || !(pageHeight > 0)) return;
  if (!(Margin > 0) || 2 * Margin >= pageWidth || 2 * Margin >= pageHeight) Margin = 0;
  const float roomWidth = pageWidth - 2 * Margin, roomHeight = pageHeight - 2 * Margin;
  TFloatRect box = Shape.GetBoundingRect();
  const float width = box.Right - box.Left, height = box.Bottom - box.Top;
  if (!(width > 0) || !(height > 0)) return;
  // On a 200 x 100 page with margin 10 the room is 180 x 80, so a 360 x 100 box gets min(1, 0.5,
  // 0.8) = 0.5.
  const float scale = std::min({1.0f, roomWidth / width, roomHeight / height});
  if (scale < 1) {
    Shape.SetBounds(Shape.DocLeft(), Shape.DocTop(), Shape.DocWidth() * scale, Shape.DocHeight() * scale);
    box = Shape.GetBoundingRect();
  }
  // Past the right or bottom edge it moves back; a box still wider than the room (rounding)
  // keeps its left and top edges on the margin.
  float left = std::min(box.Left, pageWidth - Margin - (box.Right - box.Left));
  float top = std::min(box.Top, pageHeight - Margin - (box.Bottom - box.Top));
  left = std::max(left, Margin);
  top = std::max(top, Margin);
  if (left != box.Left) Shape.SetBoundingLeft(left);
  if (top != box.Top) Shape.SetBoundingTop(top);
}

bool FillsPage(const TdtpShape &Shape, const TdtpPage &Page, float Margin) {
  const TFloatRect box = Shape.GetBoundingRect();
  // Absorbs float rounding: on a 210 wide page with margin 5, a box from 5.05 to 204.95 still
  // counts as spanning it.
  const float slack = 0.05f;
  const bool across = box.Left <= Margin + slack && box.Right >= Page.DocWidth() - Margin - slack;
  const bool down = box.Top <= Margin + slack && box.Bottom >= Page.DocHeight() - Margin - slack;
  return across || down;
}

void PutBelowCalendarsAndTexts(TdtpDocument &Document, TdtpShape &Photo) {
  TdtpShape *page = Photo.Parent();
  if (!page) return;
  int lowest = -1;
  for (int i = 0; i < page->GetShapeCount() && lowest < 0; ++i) {
    const TdtpShape *s = page->GetShapes(i);
    if (dynamic_cast<const TdtpTextBaseShape *>(s) || dynamic_cast<const TdtpTextNewBaseShape *>(s)) lowest = i;
  }
  // Index 0 is the bottom, so a photo with a smaller index than the lowest text already lies under
  // it.
  if (lowest < 0 || Photo.GetIndex() < lowest) return;
  const bool selected = Photo.Selected();
  // Ownership leaves the document here and returns with InsertShape, so Photo stays a valid
  // reference. The photo lay above lowest, so taking it out does not shift that index.
  std::unique_ptr<TdtpShape> owned = Document.ExtractShape(&Photo);
  if (!owned) return;
  Document.InsertShape(lowest, std::move(owned));
  Photo.SetSelected(selected);
}

TdtpCropBitmap *FirstEmptyPhotoPlaceholder(const TdtpPage &Page) {
  for (int i = 0; i < Page.GetShapeCount(); ++i)
    if (auto *photo = dynamic_cast<TdtpCropBitmap *>(Page.GetShapes(i));
        photo && photo->GetName() == QLatin1String("Photo") && photo->PictureSize().isEmpty())
      return photo;
  return nullptr;
}
