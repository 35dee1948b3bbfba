/*
 * A page that asks its document to load it when needed and remembers that its thumbnail is stale
 * once modified; clearing the modified state leaves that mark alone.
 */
#include "engine/page.h"

#include "engine/document.h"

ORV_DEFINE_SHAPE_CLASS(TdtpPage, TdtpShape)

TdtpPage::TdtpPage() {
  SetDocWidth(210);
  SetDocHeight(297);
}

void TdtpPage::EnsureLoaded() {
  if (FLoaded) return;
  if (auto *doc = dynamic_cast<TdtpDocument *>(Document())) doc->LoadPage(doc->IndexOfPage(this));
}

void TdtpPage::UpdateThumbnail() {
  FThumbnailOutOfDate = false;
  if (auto *doc = dynamic_cast<TdtpDocument *>(Document())) doc->DoPageChanged(this);
}

void TdtpPage::SetModified(bool Value) {
  TdtpShape::SetModified(Value);
  if (Value) FThumbnailOutOfDate = true;
}
