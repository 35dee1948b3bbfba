// The picture-shape converters.

#include "engine/document/cropconverters.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"

#include <functional>

namespace {

// Replaces every child of exactly class From on every page by the shape Make returns, made
// a copy of it and finished by Finish (the copy, then the shape it copies).
void ConvertShapes(TdtpDocument &Document, const TShapeClassInfo &From,
                   const std::function<std::unique_ptr<TdtpShape>()> &Make,
                   const std::function<void(TdtpShape &, TdtpShape &)> &Finish) {
  for (int p = 0; p < Document.PageCount(); ++p) {
    TdtpPage *page = Document.Pages(p);
    if (!page) continue;
    page->EnsureLoaded();
    for (int i = 0; i < page->GetShapeCount(); ++i) {
      TdtpShape *old = page->GetShapes(i);
      if (!old || &old->GetClass() != &From) continue;
      std::unique_ptr<TdtpShape> copy = Make();
      // With the document's archive at hand the copy writes its archived pictures under
      // fresh stream names, so deleting the original cannot take them away.
      copy->SetDocument(&Document);
      copy->Assign(*old);
      copy->SetBHandleEdgeColor(TColor(0xFFFFFF));
      Finish(*copy, *old);
      copy->InvalidateCaches();
      page->DeleteShape(i);
      page->InsertShape(i, std::move(copy));
    }
  }
}

} // namespace

void ConvertBitmapShapesToCropBitmaps(TdtpDocument &Document) {
  ConvertShapes(
      Document, TdtpBitmapShape::StaticClass(), [] { return std::make_unique<TdtpCropBitmap>(); },
      [](TdtpShape &Shape, TdtpShape &Old) {
        auto &crop = static_cast<TdtpCropBitmap &>(Shape);
        // The copy shows the picture the original decoded, not a decode of its own.
        crop.Image()->TakeDecodedPicture(*static_cast<TdtpBitmapShape &>(Old).Image());
        const QSize p = crop.PictureSize();
        crop.SetCropRect(TRect{0, 0, p.width(), p.height()});
      });
}

void ConvertCropBitmapsToProjectiveBitmaps(TdtpDocument &Document) {
  ConvertShapes(
      Document, TdtpCropBitmap::StaticClass(), [] { return std::make_unique<TdtpProjectiveBitmap>(); },
      [](TdtpShape &, TdtpShape &) {});
}
