#pragma once
// The resource kind whose decoded form is a 32-bit bitmap: photos, clip-art, textures,
// frames and masks. It decodes through the raster formats at the size and resolution the
// resource records, encodes a changed bitmap in the format its file name's extension names,
// and converts files that cannot be read from a stream into the own lossless format.

#include "engine/pictures/resource.h"

#include <tuple>

class TdtpBitmapResource : public TdtpResource {
public:
  QString ClassName() const override { return QStringLiteral("TdtpBitmapResource"); }
  std::unique_ptr<TdtpResource> NewInstance() const override { return std::make_unique<TdtpBitmapResource>(); }

  // The decoded bitmap (decoded on demand), nullptr when the data is empty. Valid while the
  // resource lock is held; use TdtpBitmapAccess elsewhere.
  TBitmap32 *GetBitmap() { return DecodedBitmap(); }
  // The picture for showing on the screen at Dpi dots per inch: the decoded bitmap when there
  // is one or when Dpi is not below the resolution it decodes at; otherwise a decode of the
  // data at Dpi for the physical size, kept while the data stays (the decoded bitmap is made
  // only when asked for, as for print). nullptr when the data is empty. Valid while the
  // resource lock is held.
  TBitmap32 *ViewBitmap(float Dpi);
  // Starts the decode that ViewBitmap(Dpi) would make, on a thread of its own, so that it is
  // under way while the caller goes on; ViewBitmap then waits for it and takes it. Nothing when
  // ViewBitmap would make none, a fine enough view bitmap is held or being made, the data cannot
  // be read, or the common reader does not decode its format. Changing or dropping the picture
  // gives the decode up.
  void StartViewDecode(float Dpi);
  // A decode StartViewDecode began that is not taken or given up yet.
  bool ViewDecodeUnderWay();
  // Such a decode that has not ended yet: ViewBitmap would wait for it.
  bool ViewDecodeRunning();
  // The size of the decoded bitmap without making it: its own when it is there, else worked
  // out from the picture's header, as turned by DecodeRotation. Empty when that cannot be told
  // (no data, a format the header reader does not know, a handler of its own). Under the
  // resource lock.
  QSize FullBitmapSize();
  // Replaces the picture with a copy of Value (nullptr clears the resource) and writes it
  // through to its storage at once.
  void SetBitmap(const TBitmap32 *Value);
  void AssignBitmap(const TBitmap32 *Bitmap, const QString &Extension);
  // After drawing into the bitmap directly: marks it modified and writes it through.
  virtual void BitmapChanged();
  int64_t DecodedSize() override;

  // Degrees (90, 180, 270) every decode of an External file turns the picture clockwise;
  // other values and the other storage kinds turn nothing.
  int32_t DecodeRotation = 0;

protected:
  // Whether the view at Wanted dots per inch (as DecodeDpi gives) is shown from a decode of its
  // own rather than from the decoded bitmap.
  bool ViewDecodes(float Wanted) const;
  // A new bitmap decoded from the data (positioned at 0) at Dpi for the physical size; for
  // the view a reduced decode somewhat larger than that is kept as it is (the paint stretches it).
  std::unique_ptr<TBitmap32> DecodeAt(float Dpi, bool ForView = false);
  void EncodeBitmap() override;
  void DecodeBitmap() override;
  void LoadFileToStream() override;
  // Nor is an External file turned as it decodes.
  bool DecodesAsFileIs() const override;

private:
  // FullBitmapSize worked out from the header, and what it was worked out for.
  QSize FFullSize;
  std::tuple<qint64, float, float, float, int32_t> FFullSizeOf{-1, 0, 0, 0, 0};
};

// Registers TdtpResource and TdtpBitmapResource with the resource classes.
void RegisterBitmapResourceClasses();
