#pragma once
// TdtpExposedMetafile: the shape that shows an enhanced metafile (vector clip-art) stretched
// over its box. It plays the metafile record by record, so that while an override is on its
// own pen or brush takes the place of the metafile's: a clip-art drawing can be recoloured
// without being edited. The picture data lives in a resource of the base kind that decodes to
// a metafile.

#include "engine/pictures/resource.h"
#include "engine/shapes/effectshape.h"
#include "platform/metafile/drawtools.h"
#include "platform/metafile/metafile.h"
#include "platform/metafile/metafileplayer.h"

#include <memory>

// The decoded form of a metafile resource.
class TMetafilePicture : public TResourcePicture {
public:
  explicit TMetafilePicture(TMetafile Metafile) : Metafile(std::move(Metafile)) {}
  TMetafile Metafile;
};

class TdtpExposedMetafile : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TdtpExposedMetafile)
public:
  // Renders through its cache (a canvas-drawing shape), with the platform's default pen
  // (black, solid, width 1) and brush (white, solid) and an empty picture.
  TdtpExposedMetafile();
  ~TdtpExposedMetafile() override;

  bool OverrideBrush() const { return FOverrideBrush; }
  bool OverridePen() const { return FOverridePen; }
  // Nothing when unchanged; else store, InvalidateCaches, Changed (not recorded for undo).
  void SetOverrideBrush(bool Value);
  void SetOverridePen(bool Value);
  // Owned by the shape; a change of either repaints the shape.
  TBrush &Brush() { return *FBrush; }
  TPen &Pen() { return *FPen; }
  // The picture; owned by the shape. Loading a picture into a shape of size 0 x 0 gives the
  // shape the metafile's size.
  TdtpResource &Image() { return *FImage; }

  // Plays one record of the enumeration: the shape's pen and brush are selected around it
  // while their overrides are on, so a record's own selection lasts only for that record.
  // Answers 1 (go on).
  virtual int PlayRecord(TMetafileDC &DC, THandleTable &Table, const TMetafileRecord &Record, int HandleCount);

  void ListStorageNames(QStringList &Names) const override;
  bool UsesCanvas() const override { return true; }
  // Stretches the metafile over the box's device rectangle; nothing without a decodable one.
  void PaintCanvas(QPainter &Canvas, TDeviceContext &Device) override;
  // At least 10 mm on every side, then the effects' margins.
  void AdjustCurbs(float &Left, float &Top, float &Right, float &Bottom) const override;
  void SaveToXml(TXmlNode *Node) override;
  void LoadFromXml(TXmlNode *Node) override;
  void SetDocument(TdtpShapeDocument *Value) override;

  // The size of a metafile pixel at 150 dots per inch, in pixels per millimetre.
  static constexpr float MetafileDpm = 5.9055118f;

protected:
  void PenOrBrushChanged();
  // The resource's decoding: a metafile read from its data; nullptr for data that is none.
  std::unique_ptr<TResourcePicture> DecodeMetafile(TdtpResource *Resource);
  // After a new picture: a shape without a size takes the metafile's; the render is redone.
  void ImageChanged(TdtpResource *Resource);

private:
  bool FOverrideBrush = false;
  bool FOverridePen = false;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TdtpResource> FImage;
};

// Registers TdtpExposedMetafile. Called once at program start.
void RegisterMetafileShapeClasses();
