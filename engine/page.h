#pragma once
// TdtpPage: one page of a document, a shape whose children are the page's shapes. This is
// the part of the page the document core relies on; the page model replaces it.

#include "engine/shape.h"

class TdtpPage : public TdtpShape {
  ORV_SHAPE_CLASS(TdtpPage)
public:
  TdtpPage();

  float GetPageWidth() const { return DocWidth(); }
  float GetPageHeight() const { return DocHeight(); }
  void SetPageWidth(float Value) { SetDocWidth(Value); }
  void SetPageHeight(float Value) { SetDocHeight(Value); }

  // The page follows the document's default page settings.
  bool GetIsDefaultPage() { EnsureLoaded(); return FIsDefaultPage; }
  void SetIsDefaultPage(bool Value) { FIsDefaultPage = Value; }
  bool Loaded() const { return FLoaded; }
  void SetLoaded(bool Value) { FLoaded = Value; }
  // Has the document load the page when it is not loaded yet.
  virtual void EnsureLoaded();
  bool ThumbnailOutOfDate() const { return FThumbnailOutOfDate; }
  void SetThumbnailOutOfDate() { FThumbnailOutOfDate = true; }
  // Rebuilds an out-of-date thumbnail, then reports the page changed.
  virtual void UpdateThumbnail();
  virtual void AttachRulers(bool Attach) { (void)Attach; }
  void SetModified(bool Value) override;

private:
  bool FIsDefaultPage = true;
  bool FLoaded = true;
  bool FThumbnailOutOfDate = false;
};
