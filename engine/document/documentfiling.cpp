// The document's filing: its archive's index, page streams, thumbnails and font store, with
// pages read lazily when they first become current.

#include "engine/document/document.h"
#include "engine/document/pagereadahead.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/pictures/resourcethread.h"
#include "engine/storage/xmlbitmaps.h"
#include "engine/storage/xmlfactory.h"
#include "platform/core/finally.h"
#include "platform/core/processors.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlerror.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <exception>
#include <utility>

namespace {

const QString IndexStreamName = QStringLiteral("Index.xml");
const QString FontStreamName = QStringLiteral("Fonts.dat");

// A value read from a file, or Default when it is outside [Lo, Hi] (NaN included).
double FloatInRange(double Value, double Lo, double Hi, double Default) {
  return Value >= Lo && Value <= Hi ? Value : Default;
}
int InRange(int Value, int Lo, int Hi, int Default) { return Value >= Lo && Value <= Hi ? Value : Default; }

// The page number of a stream named "PageNNNN...": characters 5 to 8 in decimal; 0 otherwise.
int PageNumberOf(const QString &Name) {
  if (Name.size() < 8 || !Name.startsWith(QLatin1String("Page"), Qt::CaseSensitive)) return 0;
  int n = 0;
  for (int i = 4; i < 8; ++i) {
    const QChar c = Name[i];
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    n = n * 10 + (c.unicode() - '0');
  }
  return n;
}

QByteArray ReadArchiveStream(TsdStorage &Storage, const QString &Name) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  Storage.ReadStream(Name, buffer);
  return buffer.data();
}

// ReadArchiveStream of Storage, for the page reads.
TPageReadAhead::TReader StreamReader(TsdStorage &Storage) {
  return [&Storage](const QString &Name) { return ReadArchiveStream(Storage, Name); };
}

void WriteArchiveStream(TsdStorage &Storage, const QString &Name, const QByteArray &Data) {
  QByteArray copy = Data;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  Storage.WriteStream(Name, buffer);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Files and streams

void TdtpDocument::SaveToFile(const QString &FileName) {
  CheckBusy();
  BeginBusy(crHourGlass);
  TFinally done([this] { EndBusy(); });
  TResourceLockGuard lock;
  SaveToArchive();
  FStorage->SaveToFile(FileName);
}

void TdtpDocument::SaveToStream(QIODevice &Stream) {
  CheckBusy();
  BeginBusy(crHourGlass);
  TFinally done([this] { EndBusy(); });
  TResourceLockGuard lock;
  SaveToArchive();
  FStorage->SaveToStream(Stream);
}

void TdtpDocument::LoadFromFile(const QString &FileName) {
  CheckBusy();
  BeginBusy(crHourGlass);
  TFinally done([this] { EndBusy(); });
  TResourceLockGuard lock;
  if (!QFile::exists(FileName)) throw EDocumentError(QStringLiteral("Cannot find file \"%1\"").arg(FileName));
  Clear();
  if (FArchiveDirect)
    FStorage->OpenForUpdate(FileName);
  else
    FStorage->OpenFile(FileName);
  LoadFromArchive();
}

void TdtpDocument::LoadFromStream(QIODevice &Stream) {
  CheckBusy();
  BeginBusy(crHourGlass);
  TFinally done([this] { EndBusy(); });
  TResourceLockGuard lock;
  Clear();
  FStorage->LoadFromStream(Stream);
  LoadFromArchive();
}

// ---------------------------------------------------------------------------------------
// The archive

void TdtpDocument::SaveToArchive() {
  TResourceLockGuard lock;
  // The save rewrites and renames streams.
  DropReadAhead();
  if (!FStorage) throw EDocumentError(QStringLiteral("Archive does not exist"));
  // Into the file itself (ArchiveDirect) the whole save is one commit: a save cut short leaves
  // the old document, never pages of two saves. Resources keep their bytes until the commit,
  // and those written by a dropped save are written again by the next one.
  FStorage->BeginBatch();
  try {
    WriteArchiveStreams();
    FStorage->CommitBatch();
  } catch (...) {
    FStorage->CancelBatch();
    TdtpResourceThread &resources = TdtpResourceThread::Instance();
    for (int i = 0; i < resources.Count(); ++i)
      if (TdtpResource *r = resources.GetResources(i)) r->ArchiveWriteDropped(this);
    throw;
  }
  TrimResources();
}

void TdtpDocument::WriteArchiveStreams() {
  const bool trim = !FStorage->InBatch();
  // What is saved opens again: a page past the shape bound is told before anything is written.
  for (int i = 0; i < PageCount(); ++i)
    if (CountPageShapes(*Pages(i)) > MaxPageShapes)
      throw EDocumentError(
          QStringLiteral("Page %1 cannot be saved: it holds more than %2 shapes").arg(i + 1).arg(MaxPageShapes));

  {
    auto xml = CreateXmlDocument(QStringLiteral("Document"));
    WriteIndex(*xml->Root());
    WriteArchiveStream(*FStorage, IndexStreamName, xml->WriteToString());
  }
  if (!FFontEmbedding) {
    FStorage->DeleteStream(FontStreamName);
  } else {
    QBuffer fonts;
    fonts.open(QIODevice::ReadWrite);
    SaveDocumentFonts(*FFontManager, fonts);
    WriteArchiveStream(*FStorage, FontStreamName, fonts.data());
  }

  const int total = PageCount();
  for (int i = 0; i < total; ++i) {
    const int n = i + 1;
    TdtpPage *page = Pages(i);
    const QString name = PageStreamName(n);
    const bool exists = FStorage->StreamExists(name);
    // A page read only in part never replaces the stream it came from.
    const bool keepStream = exists && page->LoadFailed();
    if (!keepStream && (page->Modified() || !exists || FRewriteAllPages)) {
      // A page is never written from the empty object of a page not read yet.
      if (!page->IsLoaded()) {
        if (exists)
          LoadPage(i);
        else
          page->SetLoaded(true);
      }
      auto xml = CreateXmlDocument(QStringLiteral("PageK"));
      TXmlNode *root = xml->Root();
      root->WriteAttributeString(QStringLiteral("Index"), QString::number(n));
      page->SaveToXml(root);
      DoProgress(TdtpProgressType::ptSave, n, total, (i + 0.2f) / total);
      QByteArray data;
      try {
        data = xml->WriteToBinaryString();
      } catch (const EXmlError &e) {
        throw EDocumentError(QStringLiteral("Page %1 cannot be saved: %2").arg(n).arg(e.Message()));
      }
      DoProgress(TdtpProgressType::ptSave, n, total, (i + 0.6f) / total);
      WriteArchiveStream(*FStorage, name, data);
      DoProgress(TdtpProgressType::ptSave, n, total, (i + 0.7f) / total);
      if (FStoreThumbnails) {
        const QString thumbName = ThumbStreamName(n);
        const QImage *thumb = page->GetThumbnail();
        if (thumb && !thumb->isNull()) {
          QBuffer bmp;
          bmp.open(QIODevice::ReadWrite);
          thumb->save(&bmp, "BMP");
          WriteArchiveStream(*FStorage, thumbName, bmp.data());
        } else {
          FStorage->DeleteStream(thumbName);
        }
      }
    }
    if (trim) TrimResources();
  }
  DoProgress(TdtpProgressType::ptSave, total, total, 1.0f);
}

void TdtpDocument::LoadFromArchive() {
  TResourceLockGuard lock;
  const bool wasLoading = FLoading;
  FLoading = true;
  TFinally done([this, wasLoading] { FLoading = wasLoading; });

  // Pages already present go first (the archive itself stays): its pages replace them.
  if (!FPages.empty()) {
    DropPages();
    FFocusedShape = FHotShape = FEditShape = nullptr;
    ClearUndo();
    ClearDocumentFonts(*FFontManager);
  }

  QByteArray index;
  if (FStorage->StreamExists(IndexStreamName)) index = ReadArchiveStream(*FStorage, IndexStreamName);
  if (index.isEmpty()) throw EDocumentError(QStringLiteral("No index found in archive"));
  {
    TNativeXml xml;
    xml.ReadFromString(index);
    ReadIndex(xml.Root());
  }

  int total = 0;
  const int streams = FStorage->StreamCount();
  for (int i = 0; i < streams; ++i)
    total = std::max(total, PageNumberOf(FStorage->GetStreamNames(i)));
  // Gaps in the numbering give empty pages, but a huge number in one stream name must not
  // make a page list far larger than the archive itself.
  total = std::min(total, streams);
  FPagesBeingRead = total;
  TFinally read([this] { FPagesBeingRead = 0; });

  // Fonts read from the store stay while any page has not been read yet.
  SetKeepStoredFonts(*FFontManager, [this] {
    for (const auto &p : FPages)
      if (!p->IsLoaded()) return true;
    return false;
  });
  if (FFontEmbedding && FStorage->StreamExists(FontStreamName)) {
    try {
      QBuffer fonts;
      fonts.open(QIODevice::ReadWrite);
      FStorage->ReadStream(FontStreamName, fonts);
      LoadDocumentFonts(*FFontManager, fonts);
    } catch (const std::exception &) {
      // Glyphs then come from the installed fonts.
    }
  }

  std::exception_ptr firstPageError;
  for (int i = 0; i < total; ++i) {
    const int n = i + 1;
    if (total > 1) DoProgress(TdtpProgressType::ptLoad, n, total, float(i) / total);
    auto page = std::make_unique<TdtpPage>();
    page->SetLoaded(false);
    if (FStoreThumbnails) {
      try {
        const QString thumbName = ThumbStreamName(n);
        if (FStorage->StreamExists(thumbName)) {
          const QByteArray data = ReadArchiveStream(*FStorage, thumbName);
          QImage image;
          if (!data.isEmpty() && image.loadFromData(data, "BMP")) {
            image = image.convertToFormat(QImage::Format_RGB888);
            page->SetThumbnail(&image);
          }
        }
      } catch (const std::exception &) {
        // No stored thumbnail.
      }
    }
    // The first page is read as it is added; when its stream fails, the other pages are
    // still made and the error is raised at the end.
    try {
      AddPage(std::move(page));
    } catch (const Exception &) {
      if (firstPageError || PageCount() != n) throw;
      firstPageError = std::current_exception();
    }
  }
  if (PageCount() > 0 && !firstPageError) SetCurrentPageIndex(0);
  SetModified(false);
  // The other pages are read while the end of the progress shows, on half the processors: the
  // other half stays with the window, which paints meanwhile.
  if (FReadPagesAhead) StartReadAhead(std::max(1, UsableProcessorCount() / 2));
  if (total > 1) DoProgress(TdtpProgressType::ptLoad, total, total, 1.0f);
  Invalidate();
  if (firstPageError) std::rethrow_exception(firstPageError);
}

void TdtpDocument::StartReadAhead(int Threads) {
  DropReadAhead();
  std::vector<TPageReadAhead::TItem> items;
  for (int i = 0; i < PageCount(); ++i)
    if (!Pages(i)->IsLoaded()) items.push_back({Pages(i), PageStreamName(i + 1)});
  if (items.empty()) return;
  FReadAhead = std::make_unique<TPageReadAhead>(StreamReader(*FStorage),
                                                std::move(items), Threads);
}

void TdtpDocument::DropReadAhead() { FReadAhead.reset(); }

void TdtpDocument::LoadPage(int Index) {
  TdtpPage *page = Pages(Index);
  if (!FStorage || !page) return;
  TResourceLockGuard lock;
  // Marked first: a page whose stream fails is not tried again.
  page->SetLoaded(true);
  std::unique_ptr<TPageReadAhead::TRead> read = FReadAhead ? FReadAhead->Take(page) : nullptr;
  if (!read) {
    read = std::make_unique<TPageReadAhead::TRead>();
    read->Stream = PageStreamName(Index + 1);
    TPageReadAhead::ReadInto(StreamReader(*FStorage), *read);
  }
  if (read->ReadError) std::rethrow_exception(read->ReadError);
  if (!read->Empty) BuildPage(Index, read->Xml, read->ParseError);
}

void TdtpDocument::LoadPages() {
  if (!FStorage) return;
  TResourceLockGuard lock;
  // Reading and parsing touch nothing shared: unless a load began it, every processor reads
  // ahead, and the pages are built in order as their reads come in.
  if (!FReadAhead) StartReadAhead(UsableProcessorCount());
  for (int i = 0; i < PageCount(); ++i) {
    TdtpPage *page = Pages(i);
    if (!page || page->IsLoaded()) continue;
    try {
      LoadPage(i);
    } catch (const std::exception &) {
      // A page without its stream stays empty; a damaged one is marked failed.
    }
  }
  DropReadAhead();
}

void TdtpDocument::BuildPage(int Index, TNativeXml &Xml, std::exception_ptr ParseError) {
  TdtpPage *page = Pages(Index);
  const bool wasLoading = FLoading;
  FLoading = true;
  // Reading a page is no edit: the shapes it adds leave no undo records.
  SuspendUndo();
  TFinally done([this, wasLoading] {
    ResumeUndo();
    FLoading = wasLoading;
    ShowBusyCursor(FCursor);
  });
  ShowBusyCursor(crAppStart);
  try {
    if (ParseError) std::rethrow_exception(ParseError);
    page->LoadFromXml(Xml.Root());
  } catch (const Exception &) {
    page->SetLoadFailed(true);
    throw;
  } catch (const std::exception &) {
    // Out of memory or another failure below the readers: the page is failed all the same.
    page->SetLoadFailed(true);
    throw EDocumentError(QStringLiteral("Page %1 cannot be read").arg(Index + 1));
  }
}

// ---------------------------------------------------------------------------------------
// The index

void TdtpDocument::WriteIndex(TXmlNode &Node) {
  Node.WriteHex(QStringLiteral("HandleColor"), FHandleColor.Value, 8);
  Node.WriteHex(QStringLiteral("HandleEdgeColor"), FHandleEdgeColor.Value, 8);
  Node.WriteInteger(QStringLiteral("HotZoneScrolling"), int(FHotZoneScrolling));
  Node.WriteInteger(QStringLiteral("StretchFilter"), FQuality);
  Node.WriteBool(QStringLiteral("ReadOnly"), FReadOnly);
  Node.WriteFloat(QStringLiteral("RenderDpm"), FRenderDpm);
  Node.WriteFloat(QStringLiteral("ScreenDpm"), FScreenDpm);
  Node.WriteBool(QStringLiteral("StoreThumbnails"), FStoreThumbnails);
  Node.WriteBool(QStringLiteral("StoreCache"), FStoreCache);
  Node.WriteBool(QStringLiteral("ShowMargins"), FShowMargins);
  Node.WriteBool(QStringLiteral("SnapToGrid"), FSnapToGrid);
  Node.WriteFloat(QStringLiteral("StepAngle"), FStepAngle);
  Node.WriteInteger(QStringLiteral("ViewStyle"), FViewStyle);
  Node.WriteFloat(QStringLiteral("DefaultPageWidth"), FDefaultPageWidth);
  Node.WriteFloat(QStringLiteral("DefaultPageHeight"), FDefaultPageHeight);
  Node.WriteFloat(QStringLiteral("DefaultMarginLeft"), FDefaultMarginLeft);
  Node.WriteFloat(QStringLiteral("DefaultMarginTop"), FDefaultMarginTop);
  Node.WriteFloat(QStringLiteral("DefaultMarginRight"), FDefaultMarginRight);
  Node.WriteFloat(QStringLiteral("DefaultMarginBottom"), FDefaultMarginBottom);
  Node.WriteFloat(QStringLiteral("DefaultGridSize"), FDefaultGridSize);
  Node.WriteColor(QStringLiteral("DefaultGridColor"), FDefaultGridColor);
  Node.WriteColor(QStringLiteral("DefaultPageColor"), FDefaultPageColor);
  if (!FDefaultBackground->IsMissing()) FDefaultBackground->SaveToXml(*Node.NodeNew(QStringLiteral("DefaultBgrImage")));
  Node.WriteBool(QStringLiteral("DefaultBgrTiled"), FDefaultBackgroundTiled);
  Node.WriteInteger(QStringLiteral("ThumbnailWidth"), FThumbnailWidth);
  Node.WriteInteger(QStringLiteral("ThumbnailHeight"), FThumbnailHeight);
  Node.WriteBool(QStringLiteral("FontEmbedding"), FFontEmbedding);
  Node.WriteString(QStringLiteral("CreatedWithVersion"), FCreatedWithVersion);
  Node.WriteString(QStringLiteral("ModifiedWithVersion"), FModifiedWithVersion);
  Node.WriteColor(QStringLiteral("GuideColor"), FGuideColor);
  Node.WriteBool(QStringLiteral("GuidesToFront"), FGuidesToFront);
  Node.WriteBool(QStringLiteral("GuidesVisible"), FGuidesVisible);
  Node.WriteBool(QStringLiteral("SnapToGuides"), FSnapToGuides);
  Node.WriteBool(QStringLiteral("ShowPageShadow"), FShowPageShadow);
  Node.WriteHex(QStringLiteral("PageShadowColor"), FPageShadowColor.ARGB, 8);
  Node.WriteBool(QStringLiteral("UseDocumentBoard"), FUseDocumentBoard);
  if (OnSaveAdditionalInfo) OnSaveAdditionalInfo(this, Node);
}

void TdtpDocument::ReadIndex(TXmlNode *Node) {
  if (!Node) return;
  constexpr double Dpm = 5.905511811023622;
  // Sizes in mm and resolutions in dots per mm that a page, a render or a division can take.
  constexpr double MaxPageMm = 10000, MaxDpm = 200;
  FHandleColor = Node->ReadColor(u"HandleColor", TColor(0));
  FHandleEdgeColor = Node->ReadColor(u"HandleEdgeColor", TColor(0));
  FHotZoneScrolling = TdtpHZScrollingType(InRange(Node->ReadInteger(u"HotZoneScrolling", 0), 0, 2, 0));
  FQuality = uint8_t(InRange(Node->ReadInteger(u"StretchFilter", 0), 0, 255, 0));
  FReadOnly = Node->ReadBool(u"ReadOnly", false);
  FRenderDpm = float(FloatInRange(Node->ReadFloat(u"RenderDpm", Dpm), 0.1, MaxDpm, Dpm));
  FScreenDpm = float(FloatInRange(Node->ReadFloat(u"ScreenDpm", Dpm), 0.1, MaxDpm, Dpm));
  FStoreThumbnails = Node->ReadBool(u"StoreThumbnails", false);
  FStoreCache = Node->ReadBool(u"StoreCache", false);
  FShowMargins = Node->ReadBool(u"ShowMargins", false);
  FSnapToGrid = Node->ReadBool(u"SnapToGrid", false);
  FStepAngle = float(FloatInRange(Node->ReadFloat(u"StepAngle", 0), 0, 360, 0));
  FViewStyle = uint8_t(InRange(Node->ReadInteger(u"ViewStyle", 0), 0, 255, 0));
  FDefaultPageWidth = float(FloatInRange(Node->ReadFloat(u"DefaultPageWidth", 210), 1, MaxPageMm, 210));
  FDefaultPageHeight = float(FloatInRange(Node->ReadFloat(u"DefaultPageHeight", 297), 1, MaxPageMm, 297));
  FDefaultMarginLeft = float(FloatInRange(Node->ReadFloat(u"DefaultMarginLeft", 10), 0, MaxPageMm, 10));
  FDefaultMarginTop = float(FloatInRange(Node->ReadFloat(u"DefaultMarginTop", 10), 0, MaxPageMm, 10));
  FDefaultMarginRight = float(FloatInRange(Node->ReadFloat(u"DefaultMarginRight", 10), 0, MaxPageMm, 10));
  FDefaultMarginBottom = float(FloatInRange(Node->ReadFloat(u"DefaultMarginBottom", 10), 0, MaxPageMm, 10));
  FDefaultGridSize = float(FloatInRange(Node->ReadFloat(u"DefaultGridSize", 5), 0.01, MaxPageMm, 5));
  FDefaultGridColor = Node->ReadColor(u"DefaultGridColor", TColor(0xFFFFC0));
  FDefaultPageColor = Node->ReadColor(u"DefaultPageColor", TColor(0xFFFFFF));
  if (TXmlNode *background = Node->NodeByName(u"DefaultBgrImage")) ReadDefaultBackground(*Node, *background);
  FDefaultBackgroundTiled = Node->ReadBool(u"DefaultBgrTiled", false);
  FThumbnailWidth = InRange(Node->ReadInteger(u"ThumbnailWidth", 80), 1, 2048, 80);
  FThumbnailHeight = InRange(Node->ReadInteger(u"ThumbnailHeight", 60), 1, 2048, 60);
  FFontEmbedding = Node->ReadBool(u"FontEmbedding", false);
  FCreatedWithVersion = Node->ReadString(u"CreatedWithVersion", QStringLiteral("2"));
  FModifiedWithVersion = Node->ReadString(u"ModifiedWithVersion", QStringLiteral("2"));
  FGuideColor = Node->ReadColor(u"GuideColor", TColor(255));
  FGuidesToFront = Node->ReadBool(u"GuidesToFront", true);
  FGuidesVisible = Node->ReadBool(u"GuidesVisible", true);
  FSnapToGuides = Node->ReadBool(u"SnapToGuides", false);
  FShowPageShadow = Node->ReadBool(u"ShowPageShadow", true);
  FPageShadowColor = TColor32(Node->ReadColor(u"PageShadowColor", TColor(0xFF000000)).Value);
  FUseDocumentBoard = Node->ReadBool(u"UseDocumentBoard", false);
  if (OnLoadAdditionalInfo) OnLoadAdditionalInfo(this, *Node);
}

void TdtpDocument::ReadDefaultBackground(TXmlNode &Index, TXmlNode &Element) {
  // Read without the change handler's side effects, like the other settings.
  auto handler = std::exchange(FDefaultBackground->OnBitmapChanged, nullptr);
  TFinally restore([&] { FDefaultBackground->OnBitmapChanged = std::move(handler); });
  try {
    if (Element.NodeByName(u"SourceSize")) {
      std::unique_ptr<TBitmap32> bitmap;
      ReadXmlBitmap32(&Index, QStringLiteral("DefaultBgrImage"), bitmap);
      if (bitmap) FDefaultBackground->SetBitmap(bitmap.get());
    } else {
      FDefaultBackground->LoadFromXml(&Element);
    }
  } catch (const std::exception &) {
    // A damaged background picture leaves the project without one rather than unopenable.
    FDefaultBackground->Clear();
  }
}
