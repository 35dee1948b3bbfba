/*
 * Plays a stored metafile into the shape's box, record by record, with the shape's own pen or
 * brush selected around each record while its override is on. The picture data sits in FImage,
 * which decodes through DecodeMetafile and reports a load to ImageChanged; PaintCanvas then
 * fetches the decoded picture and hands PlayRecord to the player as its callback. Changes of pen,
 * brush, overrides and picture end in InvalidateCaches and Changed, because the shape is drawn
 * from a cache that would otherwise keep its old look. The pen and brush are saved and read back
 * only while their override is on.
 */
#include "engine/shapes/metafileshape.h"

#include "engine/storage/xmlbitmaps.h"
#include "platform/xml/xmlnode.h"

#include <QBuffer>
#include <QPainter>
#include <QPaintDevice>
#include <algorithm>

ORV_DEFINE_SHAPE_CLASS(TdtpExposedMetafile, TdtpEffectShape)

namespace {

// The forms of the XML library's pen and brush helpers: a missing element (or value) gives a
// black solid copy-mode pen of width 1 and a white solid brush.
void WritePen(TXmlNode &Node, const TPen &Pen) {
  TXmlNode *n = Node.NodeFindOrCreate(QStringLiteral("Pen"));
  n->WriteColor(QStringLiteral("Color"), Pen.Color());
  n->WriteInteger(QStringLiteral("Mode"), Pen.Mode());
  n->WriteInteger(QStringLiteral("Style"), Pen.Style());
  n->WriteInteger(QStringLiteral("Width"), Pen.Width());
}

// The setters run even without an element, so a pen that was changed earlier goes back to the
// defaults instead of keeping its values.
void ReadPen(const TXmlNode *Node, TPen &Pen) {
  Pen.SetColor(Node ? Node->ReadColor(u"Color", TColor(0)) : TColor(0));
  Pen.SetMode(Node ? Node->ReadInteger(u"Mode", 4) : 4);
  Pen.SetStyle(Node ? Node->ReadInteger(u"Style", 0) : 0);
  Pen.SetWidth(Node ? Node->ReadInteger(u"Width", 1) : 1);
}

void WriteBrush(TXmlNode &Node, const TBrush &Brush) {
  TXmlNode *n = Node.NodeFindOrCreate(QStringLiteral("Brush"));
  n->WriteColor(QStringLiteral("Color"), Brush.Color());
  n->WriteInteger(QStringLiteral("Style"), Brush.Style());
}

void ReadBrush(const TXmlNode *Node, TBrush &Brush) {
  Brush.SetColor(Node ? Node->ReadColor(u"Color", TColor(0xFFFFFF)) : TColor(0xFFFFFF));
  Brush.SetStyle(Node ? Node->ReadInteger(u"Style", 0) : 0);
}

} // namespace

TdtpExposedMetafile::TdtpExposedMetafile()
    : FBrush(std::make_unique<TBrush>()), FPen(std::make_unique<TPen>()), FImage(std::make_unique<TdtpResource>()) {
  // The handlers hold a bare this, which is enough because the shape owns all three objects and
  // hands them out by reference only.
  FBrush->OnChange = [this] { PenOrBrushChanged(); };
  FPen->OnChange = [this] { PenOrBrushChanged(); };
  FImage->OnDecodePicture = [this](TdtpResource *R) { return DecodeMetafile(R); };
  FImage->OnLoaded = [this](TdtpResource *R) { ImageChanged(R); };
  SetForceCached(true);
  UpdateCurbs(); // the margins of a shape that never changed are the metafile's as well
}

TdtpExposedMetafile::~TdtpExposedMetafile() = default;

void TdtpExposedMetafile::SetOverrideBrush(bool Value) {
  if (Value == FOverrideBrush) return;
  // Only the flag changes. FBrush keeps its colour, style and pattern while the override is off,
  // so switching it on again brings them back.
  FOverrideBrush = Value;
  InvalidateCaches();
  Changed();
}

void TdtpExposedMetafile::SetOverridePen(bool Value) {
  if (Value == FOverridePen) return;
  FOverridePen = Value;
  InvalidateCaches();
  Changed();
}

void TdtpExposedMetafile::PenOrBrushChanged() {
  InvalidateCaches();
  Changed();
}

std::unique_ptr<TResourcePicture> TdtpExposedMetafile::DecodeMetafile(TdtpResource *Resource) {
  // Only EMetafileError becomes a null picture; any other exception reaches the caller.
  // PaintCanvas then draws nothing and ImageChanged leaves the size alone.
  try {
    return std::make_unique<TMetafilePicture>(TMetafile::FromStream(Resource->Data()));
  } catch (const EMetafileError &) {
    return nullptr;
  }
}

void TdtpExposedMetafile::ImageChanged(TdtpResource *Resource) {
  (void)Resource;
  // Both sides must be zero: a box of 0 x 20 keeps its size. A metafile 1181 pixels wide gives
  // 1181 / 5.9055118, about 200 mm.
  if (FDocWidth == 0 && FDocHeight == 0) {
    TResourceGuard guard(*FImage);
    const auto *picture = dynamic_cast<const TMetafilePicture *>(FImage->DecodedPicture());
    // A frame without extent gives no size (a zero height would break the aspect ratio).
    if (picture && picture->Metafile.Width() > 0 && picture->Metafile.Height() > 0) {
      SetSize(float(picture->Metafile.Width()) / MetafileDpm, float(picture->Metafile.Height()) / MetafileDpm);
      // Follows SetSize, so that the ratio stored is the metafile's and not that of the empty box.
      StoreAspect();
    }
  }
  // Reached without a usable picture too, since a picture that was lost or cannot be decoded also
  // changes what is drawn.
  InvalidateCaches();
  Changed();
}

int TdtpExposedMetafile::PlayRecord(TMetafileDC &DC, THandleTable &Table, const TMetafileRecord &Record,
                                    int HandleCount) {
  // These keep what was selected before the record, to be put back after it. If a record selects a
  // pen of the metafile while OverridePen is on, that pen is replaced again at the end of the
  // call, and the next drawing record uses FPen. With OverridePen off, oldPen stays empty and the
  // metafile's pen selections carry over from record to record as usual; the brush works the same
  // way, independently.
  TGdiObjectRef oldPen, oldBrush;
  if (FOverridePen && FPen) oldPen = DC.SelectObject(FPen->Handle());
  if (FOverrideBrush && FBrush) oldBrush = DC.SelectObject(FBrush->Handle());
  PlayEnhMetaFileRecord(DC, Table, Record, HandleCount);
  if (oldPen) DC.SelectObject(std::move(oldPen));
  if (oldBrush) DC.SelectObject(std::move(oldBrush));
  return 1;
}

void TdtpExposedMetafile::PaintCanvas(QPainter &Canvas, TDeviceContext &Device) {
  (void)Device;
  QPaintDevice *device = Canvas.device();
  if (!device || device->width() <= 0 || device->height() <= 0) return;
  // Taken before the picture pointer is fetched and held until the function returns, so it covers
  // the whole enumeration.
  TResourceGuard guard(*FImage);
  const auto *picture = dynamic_cast<const TMetafilePicture *>(FImage->DecodedPicture());
  if (!picture) return;
  const TRect dest{GetDeviceLeft(), GetDeviceTop(), GetDeviceRight(), GetDeviceBottom()};
  // The records draw into a layer of their own, which is then laid over the canvas: drawing
  // over is associative, so this equals drawing onto the canvas directly.
  TBitmap32 layer(device->width(), device->height());
  EnumEnhMetaFile(layer, picture->Metafile, dest,
                  [this](TMetafileDC &DC, THandleTable &Table, const TMetafileRecord &Record, int HandleCount) {
                    return PlayRecord(DC, Table, Record, HandleCount);
                  });
  // The layer is as large as the device and dest is in device coordinates, so it lines up at 0, 0
  // as long as the painter carries no transform of its own.
  Canvas.drawImage(0, 0, layer.AsQImage());
}

void TdtpExposedMetafile::AdjustCurbs(float &Left, float &Top, float &Right, float &Bottom) const {
  // The minimum comes before the base's step, so the effects start from it: a margin of 4 goes in
  // as 10, one of 12 stays 12.
  Left = std::max(Left, 10.0f);
  Top = std::max(Top, 10.0f);
  Right = std::max(Right, 10.0f);
  Bottom = std::max(Bottom, 10.0f);
  TdtpEffectShape::AdjustCurbs(Left, Top, Right, Bottom);
}

void TdtpExposedMetafile::ListStorageNames(QStringList &Names) const {
  TdtpEffectShape::ListStorageNames(Names);
  FImage->ListArchiveNames(Names);
}

void TdtpExposedMetafile::SetDocument(TdtpShapeDocument *Value) {
  // Set before the base's step, so that whatever runs in that step already finds the picture under
  // the new document.
  FImage->Owner = Value;
  TdtpEffectShape::SetDocument(Value);
}

void TdtpExposedMetafile::SaveToXml(TXmlNode *Node) {
  TdtpEffectShape::SaveToXml(Node);
  if (!Node) return;
  FImage->SaveToXml(*Node->NodeFindOrCreate(QStringLiteral("Image")));
  Node->WriteBool(QStringLiteral("OverridePen"), FOverridePen);
  if (FOverridePen) WritePen(*Node, *FPen);
  Node->WriteBool(QStringLiteral("OverrideBrush"), FOverrideBrush);
  if (FOverrideBrush) {
    WriteBrush(*Node, *FBrush);
    WriteXmlBitmap(Node, QStringLiteral("BrushBitmap"), FBrush->Bitmap());
  }
}

void TdtpExposedMetafile::LoadFromXml(TXmlNode *Node) {
  // Node must not be null here. The base goes first: once it has read a size, loading the picture
  // below cannot replace it, as ImageChanged fills only a 0 x 0 box.
  TdtpEffectShape::LoadFromXml(Node);
  // An element without a picture reads as an empty picture, not as the one held before.
  if (TXmlNode *image = Node->NodeByName(u"Image")) FImage->LoadFromXml(image);
  else FImage->Clear();
  // The setter must precede the test, which reads the flag just stored. When it is off, FPen is
  // left as it was.
  SetOverridePen(Node->ReadBool(u"OverridePen", false));
  if (FOverridePen) ReadPen(Node->NodeByName(u"Pen"), *FPen);
  SetOverrideBrush(Node->ReadBool(u"OverrideBrush", false));
  if (FOverrideBrush) {
    ReadBrush(Node->NodeByName(u"Brush"), *FBrush);
    std::unique_ptr<QImage> bitmap;
    try {
      ReadXmlBitmap(Node, QStringLiteral("BrushBitmap"), bitmap);
    } catch (const EInvalidFile &) {
      // A damaged pattern is dropped; the rest of the shape stays.
      bitmap.reset();
    }
    // Called after a failed read as well, so a pattern held before does not survive the load.
    FBrush->SetBitmap(std::move(bitmap));
  }
}

void RegisterMetafileShapeClasses() { ShapeRegistryAdd(TdtpExposedMetafile::StaticClass()); }
