/*
 * Reads and writes effect presets: a packed XML file that carries a shape's effects, and a preview
 * picture under the same base name. Loading parses the whole document first, then opens an undo
 * group on the target shape, removes effects it already has and feeds the file's elements through
 * LoadEffectsFromXml. Saving never alters the given shape: it clones it into a temporary document,
 * prepares the clone as a sample, serialises and renders it, and strips the XML down to what a
 * preset needs. The naming helpers tie both directions together, so a user may pick either the
 * preset or its preview.
 */
#include "effects/stylefiles.h"

#include "effects/coloreffects.h"
#include "effects/effectprefix.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/resource.h"
#include "engine/shapes/effectshape.h"
#include "engine/storage/xmlfactory.h"
#include "engine/text/polygontext.h"
#include "platform/core/exception.h"
#include "platform/core/finally.h"
#include "platform/gfx/blend.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/pngcodec.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/packedxml.h"
#include "platform/xml/xmlnode.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString EffectElement = QStringLiteral("Effect");

QString BaseName(const QString &Chosen) {
  // Each listed extension is four characters long, which is why 4 is cut off. Only one is removed:
  // "look.JPG" gives "look", while "look.png.vsl" gives "look.png".
  for (const char *Ext : {".vsl", ".tfx", ".jpg", ".png"})
    if (Chosen.endsWith(QLatin1String(Ext), Qt::CaseInsensitive)) return Chosen.left(Chosen.size() - 4);
  return Chosen;
}

// The text shape of a text-effect preview: "Aa" in Tahoma, 275 pt, bold, in Rect.
void PrepareSampleText(TdtpPolygonText &Text, bool Memo, TStyleKind Kind) {
  Text.SetAutoSize(!Memo);
  Text.SetText(QStringLiteral("Aa"));
  Text.SetFontName(QStringLiteral("Tahoma"));
  Text.SetFontSize(275);
  Text.SetFontBold(true);
  Text.SetAutoSize(true);
  // A style sample starts at 5 and a text-effect sample at 25. The last two bounds are extents
  // measured from the left and top: a memo in a text-effect preview gets 110 by 90, a plain text
  // shape 120 by 100.
  const float Top = Kind == TStyleKind::skStyle ? 5 : 25;
  const float Right = Memo ? 115 : 125, Bottom = Memo ? 115 : 125;
  Text.SetBounds(5, Top, Right - 5, Bottom - Top);
}

} // namespace

QString StyleRootName(TStyleKind Kind) {
  return Kind == TStyleKind::skStyle ? QStringLiteral("Stylik") : QStringLiteral("TekstEfekt");
}

QString StyleFileName(const QString &Chosen, TStyleKind Kind) {
  return BaseName(Chosen) + (Kind == TStyleKind::skStyle ? QStringLiteral(".vsl") : QStringLiteral(".tfx"));
}

QString StylePreviewName(const QString &Chosen, TStyleKind Kind) {
  return BaseName(Chosen) + (Kind == TStyleKind::skStyle ? QStringLiteral(".jpg") : QStringLiteral(".png"));
}

bool IsPictureEffect(const TdtpEffect &Effect) { return Effect.Category() == QLatin1String("Hidden"); }

int LoadEffectsFromXml(TXmlNode &Node, TdtpEffectShape &Shape, int Index) {
  int Added = 0;
  for (int i = 0; i < Node.NodeCount(); ++i) {
    TXmlNode *N = Node.Nodes(i);
    if (N->ElementType() != xeElement || N->Name() != EffectElement) continue;
    std::unique_ptr<TdtpEffect> Made = FindEffectClass(N->ReadString(u"ClassName")).Create();
    // Tested on the freshly made object, before it reads its element, so the category comes from
    // the class and not from the file.
    if (IsPictureEffect(*Made)) continue;
    TdtpEffect *E = Made.get();
    // The effect reads its element before it joins the shape, so that its add record holds
    // what it is.
    E->LoadFromXml(N);
    // Added counts inserted effects, not visited nodes, so skipped ones leave no gap. With Index
    // 3, two accepted effects go to positions 3 and 4 and keep their document order.
    if (Index < 0)
      Shape.AddEffect(std::move(Made));
    else
      Shape.InsertEffect(Index + Added, std::move(Made));
    // Made is empty by now; E still points to the effect, which the shape holds. Prepare runs once
    // the effect has joined the shape and its values are loaded.
    E->Prepare();
    ++Added;
  }
  return Added;
}

std::unique_ptr<TNativeXml> ReadStyleDocument(const QString &FileName, TStyleKind Kind) {
  auto Doc = CreateXmlDocument(QString());
  ReadPackedXml(*Doc, FileName, StyleRootName(Kind));
  return Doc;
}

bool ApplyStyleFile(TdtpEffectShape &Shape, const QString &FileName) {
  const QString File = StyleFileName(FileName, TStyleKind::skStyle);
  if (!QFileInfo::exists(File)) return false;
  // Read first: a bad file changes nothing.
  const std::unique_ptr<TNativeXml> Doc = ReadStyleDocument(File, TStyleKind::skStyle);
  TShapeUndoGroup Group(Shape);
  const int Prefix = HiddenPrefixCount(Shape);
  auto LastIsProofing = [&] {
    // The count check comes first so that a proofing effect inside the hidden prefix is not taken
    // for the trailing one, and so that an empty list is never indexed.
    return Shape.EffectCount() > Prefix && dynamic_cast<TdtpCMYKEffect *>(Shape.GetEffects(Shape.EffectCount() - 1));
  };
  const int Keep = LastIsProofing() ? 1 : 0;
  // Deleting at Prefix moves the next effect into that place, so the index stays fixed. With one
  // hidden effect, A, B and a trailing proofing effect, the loop stops at two: the hidden one and
  // the proofing one. The new effects then go in at index 1, between them.
  while (Shape.EffectCount() > Prefix + Keep)
    Shape.DeleteEffect(Prefix);
  LoadEffectsFromXml(*Doc->Root(), Shape, Keep ? Shape.EffectCount() - 1 : -1);
  Shape.InvalidateCaches();
  return true;
}

bool ApplyTextEffectFile(TdtpEffectShape &Shape, const QString &FileName) {
  const QString File = StyleFileName(FileName, TStyleKind::skTextEffect);
  if (!QFileInfo::exists(File)) return false;
  const std::unique_ptr<TNativeXml> Doc = ReadStyleDocument(File, TStyleKind::skTextEffect);
  TShapeUndoGroup Group(Shape);
  // Unlike ApplyStyleFile, this spares neither the hidden prefix nor a trailing proofing effect.
  // Going from the end keeps the remaining indices valid.
  for (int i = Shape.EffectCount() - 1; i >= 0; --i)
    Shape.DeleteEffect(i);
  const TXmlNode &Root = *Doc->Root();
  // These setters run inside the undo group, so the font and outline changes belong to the same
  // step as the effects. Other shapes take just the effects.
  if (auto *Text = dynamic_cast<TdtpTextBaseShape *>(&Shape)) {
    Text->SetFontOutlineWidth(float(Root.ReadFloat(u"FontOutlineWidth", Text->FontOutlineWidth())));
    Text->SetFontOutlineColor(Root.ReadColor(u"FontOutlineColor", TColor(0)));
    Text->SetFontUseOutline(Root.ReadBool(u"FontUseOutline", Text->FontUseOutline()));
    const TXmlNode *Font = Root.NodeByName(u"Font");
    Text->SetFontColor(Font ? Font->ReadColor(u"Color", TColor(0)) : TColor(0));
  }
  LoadEffectsFromXml(*Doc->Root(), Shape);
  Shape.InvalidateCaches();
  return true;
}

void SavePreviewOnWhite(const TBitmap32 &Picture, const QString &FileName) {
  // JPEG stores no alpha, so the picture is first blended row by row onto an opaque white bitmap
  // of equal size.
  TBitmap32 OnWhite(Picture.Width(), Picture.Height());
  OnWhite.Clear(clWhite32);
  for (int Y = 0; Y < OnWhite.Height(); ++Y)
    BlendLine(Picture.ScanLine(Y), OnWhite.ScanLine(Y), OnWhite.Width());
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly)) throw EInvalidFile(QStringLiteral("Cannot create file ") + FileName);
  WriteJpeg(&File, OnWhite, TJpegWriteSettings{});
  // QSaveFile replaces the target at commit; an exception before that leaves an existing file as
  // it was.
  if (!File.commit()) throw EInvalidFile(QStringLiteral("Cannot create file ") + FileName);
}

void SaveStyleFile(TdtpShape &Shape, const QString &Chosen, TStyleKind Kind, const QString &SampleFolder,
                   const std::function<void(float, int)> &Progress) {
  auto Report = [&](float Fraction, int Step) {
    if (Progress) Progress(Fraction, Step);
  };
  // Declared before the work starts, so the final report is also sent when something below throws.
  const TFinally Done([&] { Report(1.0f, 10); });
  auto Xml = CreateXmlDocument(QString());
  TdtpDocument Temp;
  Temp.SuspendUndo();
  Temp.SetPageWidth(130);
  Temp.SetPageHeight(130);
  // The clone is made from the registered class name and filled through a blob, so everything done
  // to it below leaves Shape untouched. Undo is suspended because the temporary document needs no
  // history.
  std::unique_ptr<TdtpShape> Made = ShapeRegistryLookup(Shape.ClassName()).Create();
  TdtpShape *Copy = Made.get();
  Copy->SetLocked(true);
  Report(0.1f, 1);
  Temp.AddShape(std::move(Made));
  Report(0.2f, 2);
  LoadShapeBlob(*Copy, SaveShapeBlob(Shape));
  if (auto *Effects = dynamic_cast<TdtpEffectShape *>(Copy))
    for (int i = Effects->EffectCount() - 1; i >= 0; --i)
      if (IsPictureEffect(*Effects->GetEffects(i))) Effects->DeleteEffect(i);
  Report(0.3f, 3);
  // Set after the blob is loaded, so the sample's size and place hold whatever the blob contained.
  Copy->SetBounds(15, 15, 100, 100);
  if (auto *Photo = dynamic_cast<TdtpCropBitmap *>(Copy)) {
    // The file name is appended directly, so SampleFolder must end with a path separator.
    const QString Face = SampleFolder + QStringLiteral("face.jpg");
    if (QFileInfo::exists(Face) && Photo->Image()) Photo->Image()->LoadFromFile(Face, 130, 130, 150);
  }
  Report(0.4f, 4);
  // A memo is also a TdtpPolygonText, so it has to be tested first; otherwise it would get the
  // plain text's bounds.
  if (auto *Memo = dynamic_cast<TdtpPolygonMemo *>(Copy))
    PrepareSampleText(*Memo, true, Kind);
  else if (auto *Text = dynamic_cast<TdtpPolygonText *>(Copy))
    PrepareSampleText(*Text, false, Kind);
  TXmlNode *Root = Xml->Root();
  Copy->SaveToXml(Root);
  const std::unique_ptr<TBitmap32> Picture = Temp.GetCurrentPage()->RenderToBitmap(
      100, 100, Kind == TStyleKind::skStyle ? TDeviceType::dtPrinter : TDeviceType::dtTransparent, 1);
  // A text effect keeps the outline and font nodes that ApplyTextEffectFile reads back. Everything
  // else the shape saved, such as its position, is dropped.
  const QStringList Kept = Kind == TStyleKind::skStyle
                               ? QStringList{EffectElement}
                               : QStringList{EffectElement, QStringLiteral("ClassName"), QStringLiteral("FontOutlineWidth"),
                                             QStringLiteral("FontOutlineColor"), QStringLiteral("FontUseOutline"),
                                             QStringLiteral("Font")};
  for (int i = Root->NodeCount() - 1; i >= 0; --i)
    if (!Kept.contains(Root->Nodes(i)->Name())) Root->NodeDelete(i);

  // The preview: JPEG on white for a style, PNG with the rendered alpha for a text effect.
  Report(0.5f, 5);
  if (Kind == TStyleKind::skStyle)
    SavePreviewOnWhite(*Picture, StylePreviewName(Chosen, Kind));
  else {
    QSaveFile Preview(StylePreviewName(Chosen, Kind));
    if (!Preview.open(QIODevice::WriteOnly)) throw EInvalidFile(QStringLiteral("Cannot create file ") + Preview.fileName());
    WritePng(&Preview, *Picture, TPngWriteSettings{});
    if (!Preview.commit()) throw EInvalidFile(QStringLiteral("Cannot create file ") + Preview.fileName());
  }
  Report(0.6f, 6);
  Report(0.6f, 6);
  // Written after the preview, so a preview that cannot be created throws before the preset file
  // is touched.
  WritePackedXml(*Xml, StyleFileName(Chosen, Kind));
  Report(0.7f, 7);
  Report(0.8f, 8);
  Report(0.9f, 9);
}
