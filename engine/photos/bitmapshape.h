#pragma once
// Picture shapes. TdtpBitmapShape shows one bitmap resource stretched over its box;
// TdtpSnapBitmap carries a placeholder (a white frame with a label) while it has no picture
// and takes a new picture's proportions keeping its area and centre; TdtpProjectiveBitmap
// has four freely movable corner points. TdtpPlaceHolder is the frame-and-label group the
// shape base puts into a shape that asks for a placeholder.

#include "engine/pictures/bitmapresource.h"
#include "engine/shapes/effectshape.h"

#include <array>
#include <memory>

class TdtpRectangleShape;
class TdtpPolygonMemo;

// The label of every picture placeholder.
extern const char *const PlaceholderText;

class TdtpBitmapShape : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TdtpBitmapShape)
public:
  TdtpBitmapShape();
  ~TdtpBitmapShape() override;

  // The picture, owned by the shape for its whole life. Its load notification calls
  // ImageChanged, its bitmap notification BitmapChanged.
  TdtpBitmapResource *Image() const { return FImage.get(); }

  // A new picture was loaded into Image or it was cleared: with a picture the box takes the
  // picture's size at 150 dots per inch and keeps that aspect from now on.
  virtual void ImageChanged();
  // The decoded picture changed: Refresh.
  virtual void BitmapChanged();

  // What an undo needs to put the picture back: its encoded data, file names, the box and,
  // for a photo, the crop rectangle.
  struct TPictureState {
    QByteArray Data;
    QString Filename, RelativeFilename;
    TFloatRect Box;
    TRect Crop;
  };
  // The picture as it is now; a picture that cannot be read gives empty data.
  TPictureState CapturePicture();
  // Records State as what the undo of this step puts back: the picture, then its box and
  // crop over what the load notification made of them. Nothing while neither undo nor redo
  // records.
  void RecordPicture(const TPictureState &State);
  bool ApplyCommand(const TdtpCommand *Command) override;

  void ListStorageNames(QStringList &Names) const override;
  TdtpStorageMode GetStorageMode() const override;
  void SetStorageMode(TdtpStorageMode Value) override;
  // Also makes the document the picture's owner (its archive holds archived pictures).
  void SetDocument(TdtpShapeDocument *Value) override;
  // The effect shape's elements, then an "Image" element holding the picture.
  void SaveToXml(TXmlNode *Node) override;
  // The effect shape's reading; the picture is read from an "Image" element when there is one.
  void LoadFromXml(TXmlNode *Node) override;
  // On a page read to be shown, the picture starts decoding for the view.
  void Loaded() override;
  // The whole picture stretched over the box with the target's own resampler, blended
  // over what the target holds; on the screen the picture decoded for the screen's
  // resolution. Nothing without a picture.
  void Paint(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // While its picture is being decoded for the screen, painting on the screen waits for it.
  bool WaitsForPicture(const TDeviceContext &Device) override;

protected:
  // The decoded picture; nil without one and for data that cannot be decoded (a damaged
  // picture counts as none, so that it can neither break a render nor a notification).
  // Call only with Image locked; the pointer is valid while the lock is held.
  TBitmap32 *LockedPicture();
  // The same for showing at Dpi dots per inch (TdtpBitmapResource::ViewBitmap).
  TBitmap32 *LockedViewPicture(float Dpi);

private:
  std::unique_ptr<TdtpBitmapResource> FImage;
};

class TdtpSnapBitmap : public TdtpBitmapShape {
  ORV_SHAPE_CLASS(TdtpSnapBitmap)
public:
  // Builds the placeholder (frame, then label, both Locked) and fits the box around it:
  // 120 x 80 mm.
  TdtpSnapBitmap();

  // Child 0 when it is the placeholder's rectangle, else nil.
  TdtpRectangleShape *GetPlaceholderFrame() const;
  // Child 1 when it is the placeholder's text, else nil.
  TdtpPolygonMemo *GetPlaceholderLabel() const;
  // Shows or hides the frame and the label (those present).
  void ShowPlaceholder(bool Visible);

  // The placeholder shows exactly while there is no picture; a picture makes the box take
  // its proportions keeping the box's area and centre (nothing when either area is 0).
  void ImageChanged() override;
  // Any hit inside the shape or its placeholder answers the snap bitmap itself.
  bool FindShapeAt(TPoint P, TdtpShape *&Shape) override;
  // The placeholder follows every size change of a box with an area by its anchors, as a
  // group's children do, also when the shape is not Grouped.
  void SetBoundsAngle(float Left, float Top, float Width, float Height, float Angle) override;
};

class TdtpProjectiveBitmap : public TdtpBitmapShape {
  ORV_SHAPE_CLASS(TdtpProjectiveBitmap)
public:
  static constexpr int PointCount = 4;

  // 40 x 30 mm with the points on the box corners.
  TdtpProjectiveBitmap();

  // Shape mm; 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right. (0, 0) outside 0..3.
  TFloatPoint GetPoints(int Index) const;
  // Ignored outside 0..3; otherwise stores, repaints, PointsChanged, InvalidateCaches and
  // Changed. Not recorded for undo.
  void SetPoints(int Index, TFloatPoint P);
  // Called after the points changed; empty here.
  virtual void PointsChanged() {}

  // The box size through the base; a changed size scales every point with it.
  void SetDocSize(float Width, float Height) override;
  // Point handles on the four points, a rotation knob just right of the right edge's middle
  // and the quadrilateral's four edges as drag lines.
  void UpdateHandles() override;
  // A drag of a point handle moves that point; any other drag is the base's.
  void ApplyHandleDrag() override;
  // Four "Point" elements ("X", "Y" in mm) first, then the picture shape's elements.
  void SaveToXml(TXmlNode *Node) override;
  // The picture shape's reading, then up to four "Point" elements in order; points without
  // an element keep their place, missing or unusable coordinates read as 0.
  void LoadFromXml(TXmlNode *Node) override;

private:
  std::array<TFloatPoint, PointCount> FPoints{};
};

// A white frame with the label, 40 x 30 mm; not in the shape-class registry.
class TdtpPlaceHolder : public TdtpGroupShape {
  ORV_SHAPE_CLASS(TdtpPlaceHolder)
public:
  TdtpPlaceHolder();
};

// Registers TdtpBitmapShape, TdtpSnapBitmap and TdtpProjectiveBitmap, in this order (after
// the effect shape's, polygon and text classes). TdtpPlaceHolder stays unregistered.
void RegisterBitmapShapeClasses();
