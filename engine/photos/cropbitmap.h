#pragma once
// The photo shape of templates and calendars: a snap bitmap that shows a crop rectangle of
// its picture, in picture pixels, stretched over its box. Double-clicking it chooses a
// picture when it has none and then opens the crop dialog.

#include "engine/photos/bitmapshape.h"

class TdtpCropBitmap : public TdtpSnapBitmap {
  ORV_SHAPE_CLASS(TdtpCropBitmap)
public:
  // An empty picture stored "External" when the shell keeps pictures as external files,
  // else "Embedded"; white handle edges; always rendered through its cache.
  TdtpCropBitmap();

  // Picture pixels; may reach outside the picture.
  TRect CropRect() const { return FCropRect; }
  // Nothing when equal. Else one undo group recording "CropRectLeft", "CropRectTop",
  // "CropRectRight" and "CropRectBottom", then InvalidateCaches and Changed. A failure on the
  // way keeps the previous rectangle and raises nothing.
  void SetCropRect(const TRect &Value);
  // As SetCropRect, repainting the screen instead of invalidating the caches (live updates
  // while the mouse moves).
  void UpdateCropRect(const TRect &Value);
  // Degrees (0, 90, 180, 270) the decoded picture of an External file is turned clockwise.
  int32_t ImageRotate() const { return FImageRotate; }
  // Records "ImageRotate", stores it, hands it to the picture's decoding and Changed.
  void SetImageRotate(int32_t Value);
  bool AdaptAspectToImage() const { return FAdaptAspectToImage; }
  void SetAdaptAspectToImage(bool Value) { FAdaptAspectToImage = Value; }
  bool ModifiedEditor() const { return FModifiedEditor; }
  void SetModifiedEditor(bool Value) { FModifiedEditor = Value; }
  TRect StoredCropRect() const { return FStoredCropRect; }
  void SetStoredCropRect(const TRect &Value) { FStoredCropRect = Value; }

  // The largest rectangle of the box's proportions inside the picture, centred; (0, 0, 0, 0)
  // without a picture.
  TRect GetCenteredCropRect();
  // 20 mm of the box in picture pixels at no more than 300 dots per inch: how far a crop may
  // reach beyond the picture in the crop dialog. 0 without a picture.
  int GetCropMargin();
  // Width and height of the decoded picture; (0, 0) without one.
  QSize PictureSize();
  // Loads File in place of the picture, decoded for a page of PageWidth x PageHeight mm at
  // Dpi; a file that gives no picture leaves the shape as it was. KeepBox keeps the shape's box
  // where it was; Recentre then centres the crop in it and stores its aspect.
  void ReplacePicture(const QString &File, float PageWidth, float PageHeight, float Dpi, bool KeepBox, bool Recentre);
  // The same for a file tried and decoded (TryPicture), which is not decoded again.
  void ReplacePicture(TdtpResource &Trial, bool KeepBox, bool Recentre);

  // Crop names and "ImageRotate" after the base's names.
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  // The crop is reset to the whole picture, then centred in the box or, with
  // AdaptAspectToImage, the box takes the picture's proportions. Undo is suspended meanwhile.
  void ImageChanged() override;
  // The crop rectangle of the picture stretched over the box (CropDraw), with the draft
  // resampler for draft renders and, except while printing, for pictures of 500,000 pixels
  // or more, else the Lanczos resampler.
  void Paint(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // Chooses a picture when there is none, then lets the user pick the crop in the crop
  // dialog (modal). Nothing happens when the picture choice is cancelled.
  void EditImage();
  // EditImage unless an OnEdit handler takes the edit; then the document's edit and drag
  // state end (no mouse button stays down after the modal dialogs).
  void BeginEdit() override;
  // Loads FileName into the picture at the document's page size and RenderDPI x 2 /
  // divisor, with AdaptAspectToImage off meanwhile so the crop is centred. False when the
  // file gives no picture.
  bool LoadPictureFile(const QString &FileName);

  // The picture shape's elements, then "CropRectLeft", "CropRectTop", "CropRectRight",
  // "CropRectBottom", "AdaptAspectToImage", "ModifiedEditor", "ImageRotate".
  void SaveToXml(TXmlNode *Node) override;
  // A "TempImage" child asks the document to write every page anew at its next save.
  // "ImageRotate" is read only for External pictures; the others hold turned pixels.
  void LoadFromXml(TXmlNode *Node) override;

protected:
  // Refits the crop of a "Photo" to a box resized by an edge handle; a "BackGr" loses its
  // fixed aspect on every resize.
  void StoreDocSize(float Width, float Height) override;

private:
  // SetCropRect and UpdateCropRect; Screen repaints instead of invalidating the caches.
  void ApplyCropRect(const TRect &Value, bool Screen);
  // Hands ImageRotate to the picture's decoding.
  void ApplyDecodeRotation();

  TRect FCropRect{0, 0, 0, 0};
  int32_t FImageRotate = 0;
  bool FAdaptAspectToImage = false;
  bool FModifiedEditor = false;
  TRect FStoredCropRect{-1, -1, -1, -1};
};

// The resampler quality (0 Lanczos, 2 draft) a crop bitmap paints with.
int CropResamplerQuality(bool DraftRender, bool Printing, int PictureWidth, int PictureHeight);

// Stretches Crop of Picture (picture pixels, may reach outside it) into Dest, whose width
// stands for N and height for M pixels of output (the box's size on the target): where the
// crop leaves the picture, Dest is pulled in by the area that lies outside, by the horizontal
// scale at the sides and the vertical one at top and bottom, so the uncovered margins keep
// what Target holds. Clipped to Target; blended over it.
void CropDraw(TBitmap32 &Target, TRect Dest, int N, int M, const TBitmap32 &Picture, const TRect &Crop,
              TResamplerKind Kind);

// Registers TdtpCropBitmap (after the picture shapes).
void RegisterCropBitmapClass();
