/*
 * Turns drags from the program's thumbnail grids, files dropped from the desktop and double-clicks
 * on tiles into undoable document edits. Drag events arrive in eventFilter. For a thumbnail,
 * DocumentDragOver collects the facts with InputAt, lets DocumentDragOverRule decide and leaves
 * the results in DropTargetIndex and DropOnPlaceholder; a drop repeats this at its final point
 * before DropStep uses them. DropStep sends the file to EffectViewDrop or BrowserDrop, which hands
 * pictures on to DropMask or PlacePicture. Desktop files bypass that state and go through
 * DesktopDrop, which inserts a picture or a text.
 */
#include "app/drops/documentdrops.h"

#include "app/drops/dropfiles.h"
#include "app/editing/effecttab.h"
#include "app/editing/editing.h"
#include "app/library/imagelibrary.h"
#include "app/window/mainwindow.h"
#include "app/program/progresswindow.h"
#include "effects/frameeffect.h"
#include "effects/maskeffect.h"
#include "engine/document/cropconverters.h"
#include "engine/document/document.h"
#include "engine/document/documentbracket.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/pictureprobe.h"
#include "engine/shapes/metafileshape.h"
#include "engine/text/polygontext.h"
#include "library/imagebrowser.h"
#include "library/thumbnailgrid.h"
#include "platform/core/exception.h"
#include "platform/core/finally.h"
#include "platform/lang/langmanager.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStringDecoder>

namespace {

// These names are both the kind passed to InsertImageByKind and the value compared with GetName,
// so the two uses must stay equal.
const QString PhotoName = QStringLiteral("Photo");
const QString FrameName = QStringLiteral("Frame");
const QString ClipartName = QStringLiteral("Clipart");
const QString BackgroundName = QStringLiteral("BackGr");

// The shape kind a browser tab places; empty for the tabs that place none.
QString KindOfTab(int Tab) {
  switch (Tab) {
  case btPhotos: return PhotoName;
  case btFrames: return FrameName;
  case btBackgrounds: return BackgroundName;
  case btCliparts: return ClipartName;
  default: return {};
  }
}

bool IsMetafile(const QString &File) {
  const QString ext = QFileInfo(File).suffix().toLower();
  return ext == QLatin1String("emf") || ext == QLatin1String("wmf");
}

// Only the last suffix is exchanged: "pics/oval.old.png" with ".msk" gives "pics/oval.old.msk".
// Extension brings its own dot.
QString WithExtension(const QString &File, const QString &Extension) {
  const QFileInfo info(File);
  return info.path() + QLatin1Char('/') + info.completeBaseName() + Extension;
}

} // namespace

// Works from the facts in In alone and touches no document. Later tests override earlier ones:
// readability sets Accept first, then the hit or its absence, and last the text-effect case.
TDragOverResult DocumentDragOverRule(const TDragOverInput &In) {
  TDragOverResult r;
  r.Accept = In.Readable;
  const bool browser = In.Source == TDragSource::Browser;
  // The effect view has no tab; -1 keeps the browser's active tab from steering a drag that did
  // not start there.
  const int tab = browser ? In.Tab : -1;
  const QString &name = In.HitName;
  if (In.Inside) {
    // suits covers the shapes the tab can work on, mismatch those it cannot. With the frames tab,
    // an unselected photo named "Photo" gets selected, a selected one leaves the selection as it
    // is, and a shape named "BackGr" clears it.
    const bool suits = tab == btMasks ||
                       (browser && In.HitIsPhoto &&
                        ((tab == btCliparts && name == ClipartName) || (tab == btPhotos && name == PhotoName) ||
                         (tab == btFrames && (name == FrameName || name == PhotoName || name == ClipartName)) ||
                         (tab == btBackgrounds && name == BackgroundName)));
    const bool mismatch = (tab == btPhotos && name != PhotoName) ||
                          (tab == btFrames && name != FrameName && name != ClipartName && name != PhotoName) ||
                          (tab == btBackgrounds && name != BackgroundName) || (tab == btCliparts && name != ClipartName) ||
                          (tab == btTextFx && !In.HitIsPolygonText);
    if (In.Hit && !In.HitSelected && suits) r.Selection = TDragSelection::SelectHit;
    else if (!In.Hit || mismatch) r.Selection = TDragSelection::Clear;
  }
  r.DropOnPlaceholder = In.Hit && ((tab == btCliparts && name == ClipartName) || (tab == btPhotos && name == PhotoName));
  if (In.Hit && (tab == btFrames || tab == btMasks || !browser)) {
    r.TargetIsHit = true;
    r.Accept = true;
  } else if (!In.Hit && In.Category != QLatin1String("objects") && (tab == btMasks || tab == btTextFx || !browser)) {
    // With no shape hit there is nothing to apply an effect to. The "objects" category is exempt
    // because EffectViewDrop inserts its files instead of applying them.
    r.Accept = false;
  }
  // Comes last to overrule the answers above: over a shape, a text effect is accepted only if that
  // shape is a text.
  if (tab == btTextFx && In.Hit) {
    r.TargetIsHit = In.HitIsText;
    r.Accept = In.HitIsText;
  }
  return r;
}

QString ReadDroppedText(const QString &File) {
  QFile file(File);
  if (!file.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("The file \"%1\" cannot be read.").arg(File));
  if (file.size() > MaxDroppedText)
    throw Exception(QStringLiteral("The text file \"%1\" is longer than %2 KiB.").arg(File).arg(MaxDroppedText / 1024));
  // Asks for one byte more than the limit, so that a file that grew after the size test, or
  // reports no true size, is still caught. A file of exactly MaxDroppedText bytes passes.
  const QByteArray bytes = file.read(MaxDroppedText + 1);
  if (bytes.size() > MaxDroppedText)
    throw Exception(QStringLiteral("The text file \"%1\" is longer than %2 KiB.").arg(File).arg(MaxDroppedText / 1024));
  // Stateless makes a sequence cut off at the end count as an error. A Latin-1 file ending in the
  // byte E9 is therefore read as Latin-1 and keeps its last letter é.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  // The conversion takes place when text is built, so hasError() has a meaning only after that
  // line.
  return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// ---- TMainDrops ---------------------------------------------------------------------------

TMainDrops::TMainDrops(TfrmMain &Main) : QObject(&Main), FMain(Main), FDocument(Main.Document()) {
  // Viewport and window are both watched: the viewport gives a place in the document, while the
  // window catches files dropped beside it.
  if (TdtpDocumentControl *control = FDocument.Control()) {
    control->viewport()->setAcceptDrops(true);
    control->viewport()->installEventFilter(this);
  }
  FMain.setAcceptDrops(true);
  FMain.installEventFilter(this);
  FMain.Editing().EffectTab().ImageEnMView2->OnTileDoubleClick = [this](int, const QString &File) {
    DropOnFocusedShape(File, TDragSource::EffectView);
  };
}

// Takes back the double-click handler, which holds this, and both event filters. The editing part
// of FMain and the document must still exist at this point.
TMainDrops::~TMainDrops() {
  FMain.Editing().EffectTab().ImageEnMView2->OnTileDoubleClick = nullptr;
  if (TdtpDocumentControl *control = FDocument.Control()) control->viewport()->removeEventFilter(this);
  FMain.removeEventFilter(this);
}

bool TMainDrops::IsEffectView(QObject *Source) const {
  return Source && Source == FMain.Editing().EffectTab().ImageEnMView2;
}

TDragOverInput TMainDrops::InputAt(const QString &File, QPoint Point, TDragSource Source) {
  TDragOverInput in;
  in.Source = Source;
  in.Tab = FMain.Library().Browser().ActiveTab();
  if (File != FReadableFile) {
    // Asked once per dragged file, not at every move.
    FReadableFile = File;
    FReadable = IsReadablePicture(File);
  }
  in.Readable = FReadable;
  in.Inside = FMain.Editing().PointInView(TPoint{Point.x(), Point.y()});
  in.Category = FMain.Editing().EffectTab().Category();
  uint8_t kind = 0;
  if (TdtpShape *hit = FDocument.FindSelectableShapeAt(TPoint{Point.x(), Point.y()}, kind)) {
    in.Hit = true;
    in.HitName = hit->GetName();
    in.HitSelected = hit->Selected();
    in.HitIsPhoto = dynamic_cast<TdtpCropBitmap *>(hit) != nullptr;
    in.HitIsText = dynamic_cast<TdtpTextBaseShape *>(hit) != nullptr;
    in.HitIsPolygonText = dynamic_cast<TdtpPolygonText *>(hit) != nullptr;
  }
  return in;
}

// Returns whether a drop here would be accepted, and moves the selection along with the drag. A
// drag without thumbnail data leaves the stored target and the selection untouched.
bool TMainDrops::DocumentDragOver(const QMimeData *Data, QPoint Point, QObject *Source) {
  int index = -1;
  QString file;
  if (!ReadThumbnailDrag(Data, index, file)) return false;
  const TDragOverInput in = InputAt(file, Point, IsEffectView(Source) ? TDragSource::EffectView : TDragSource::Browser);
  const TDragOverResult r = DocumentDragOverRule(in);
  DropOnPlaceholder = r.DropOnPlaceholder;
  // 1000 stands for no particular shape; DropTarget then falls back on the focused shape, provided
  // something is selected.
  DropTargetIndex = 1000;
  uint8_t kind = 0;
  TdtpShape *hit = in.Hit ? FDocument.FindSelectableShapeAt(TPoint{Point.x(), Point.y()}, kind) : nullptr;
  TdtpPage *page = FDocument.GetCurrentPage();
  if (r.TargetIsHit && hit && page) DropTargetIndex = page->IndexOfShape(hit);
  if (r.Selection == TDragSelection::SelectHit && hit) {
    FDocument.ClearSelection();
    hit->SetSelected(true);
    FDocument.SetFocusedShape(hit);
  } else if (r.Selection == TDragSelection::Clear && FDocument.HasSelection()) {
    FDocument.ClearSelection();
  }
  return r.Accept;
}

TdtpShape *TMainDrops::DropTarget() {
  TdtpPage *page = FDocument.GetCurrentPage();
  if (!page) return nullptr;
  if (DropTargetIndex != 1000) return page->GetShapes(DropTargetIndex);
  return FDocument.HasSelection() ? FDocument.GetFocusedShape() : nullptr;
}

QPoint TMainDrops::GlobalOf(QPoint Point) const {
  TdtpDocumentControl *control = FDocument.Control();
  return control ? control->viewport()->mapToGlobal(Point) : Point;
}

bool TMainDrops::DocumentDragDrop(const QMimeData *Data, QPoint Point, Qt::KeyboardModifiers Modifiers,
                                  QObject *Source) {
  int index = -1;
  QString file;
  if (!ReadThumbnailDrag(Data, index, file)) {
    const QString desktop = FirstDroppedFile(Data);
    if (desktop.isEmpty()) return false;
    DesktopDrop(desktop, Point, Modifiers & Qt::ShiftModifier, true);
    return true;
  }
  // Repeated because the target must belong to the point of release, not to the last move. Only
  // the stored results and the selection count here; the returned answer is not used.
  DocumentDragOver(Data, Point, Source);
  DropStep(IsEffectView(Source) ? TDragSource::EffectView : TDragSource::Browser, file, Point);
  return true;
}

// The locals end in reverse order, also on an exception: first the undo step closes, then the fade
// and the elapsed time follow, and the wait cursor goes last. The refresh at the end still runs
// inside the undo step.
void TMainDrops::DropStep(TDragSource Source, const QString &File, QPoint Point) {
  FMain.StartTiming();
  TWaitCursor cursor;
  TFinally shown([this] {
    FMain.Editing().Fade();
    FMain.ShowElapsedTime();
  });
  TBracket step([this] { FDocument.BeginUndo(); }, [this] { FDocument.EndUndo(); });
  if (Source == TDragSource::EffectView) EffectViewDrop(File);
  else BrowserDrop(File, Point);
  FMain.RefreshCaptionAndState();
}

void TMainDrops::DropOnFocusedShape(const QString &File, TDragSource Source) {
  // No drag came before this, so what an earlier one left here must go; otherwise its shape would
  // be the target.
  DropTargetIndex = 1000;
  DropOnPlaceholder = false;
  // A frame double-clicked while one photo or clip-art is selected frames the page.
  if (Source == TDragSource::Browser && FMain.Library().Browser().ActiveTab() == btFrames &&
      FDocument.GetSelectionCount() == 1)
    if (TdtpShape *focused = FDocument.GetFocusedShape();
        focused && (focused->GetName() == PhotoName || focused->GetName() == ClipartName))
      FDocument.ClearSelection();
  DropStep(Source, File, QPoint(0, 0));
}

void TMainDrops::EffectViewDrop(const QString &File) {
  if (FMain.Editing().EffectTab().Category() == QLatin1String("objects")) {
    FMain.Editing().Insert().InsertObjectFromFile(File);
    return;
  }
  FMain.Editing().Insert().ApplyStyleFile(File, DropTargetIndex);
}

void TMainDrops::BrowserDrop(const QString &File, QPoint Point) {
  FMain.Editing().State().InsertPending = true;
  if (!QFileInfo(File).isFile()) return;
  const int tab = FMain.Library().Browser().ActiveTab();
  // Leaves before the picture tests, which a text effect file need not pass.
  if (tab == btTextFx) {
    FMain.Editing().Insert().ApplyTextEffectFile(File, DropTargetIndex);
    return;
  }
  if (!IsReadablePicture(File)) return;
  // A picture that does not decode changes nothing and is told as Load image tells it, once
  // the drop is over.
  QString Reason;
  if (TdtpPage *page = FDocument.GetCurrentPage();
      page && !IsMetafile(File) &&
      !DecodesToPicture(File, page->GetPageWidth(), page->GetPageHeight(), FMain.Editing().PictureLoadDpi(), &Reason)) {
    TellUnreadable(File, Reason);
    return;
  }
  // A mask may lie beside the picture: "oval.png" goes with "oval.msk". On the masks tab the work
  // ends after DropMask. On the frames tab a mask that went in is followed by the frame picture
  // itself; if DropMask returned false, nothing more happens.
  const QString mask = WithExtension(File, QStringLiteral(".msk"));
  const bool withMask = QFileInfo(mask).isFile();
  if (tab == btMasks || (tab == btFrames && FDocument.HasSelection() && withMask)) {
    const bool masked = DropMask(withMask ? mask : File);
    if (tab == btMasks || !masked) return;
  }
  // Tested only now because a mask goes to a target shape, not to a point.
  if (!FMain.Editing().PointInView(TPoint{Point.x(), Point.y()})) return;
  PlacePicture(File, Point, tab);
}

// Returns false when the target is no effect shape or no mask could be added. The last mask effect
// is reused if it holds a mask, so repeated drops do not pile up effects; otherwise a new effect
// with one bitmap mask is added.
bool TMainDrops::DropMask(const QString &File) {
  auto *shape = dynamic_cast<TdtpEffectShape *>(DropTarget());
  TdtpPage *page = FDocument.GetCurrentPage();
  if (!shape || !page) return false;
  // A picture loaded into a mask records nothing itself.
  if (TdtpShape *parent = shape->Parent()) parent->RecordChildState(shape);
  int lastFrame = -1, lastMask = -1;
  for (int i = 0; i < shape->EffectCount(); ++i) {
    if (dynamic_cast<TdtpFrameEffect *>(shape->GetEffects(i))) lastFrame = i;
    if (dynamic_cast<TdtpMaskEffect *>(shape->GetEffects(i))) lastMask = i;
  }
  const float dpi = FMain.Editing().PictureLoadDpi();
  auto load = [&](TdtpBitmapMask &Mask) {
    Mask.Image().LoadFromFile(File, page->GetPageWidth(), page->GetPageHeight(), dpi);
    Mask.Changed();
  };
  auto *effect = lastMask >= 0 ? static_cast<TdtpMaskEffect *>(shape->GetEffects(lastMask)) : nullptr;
  if (effect && effect->MaskCount() > 0) {
    if (auto *first = dynamic_cast<TdtpBitmapMask *>(effect->GetMasks(0))) load(*first);
    // Keeps the mask ahead of the frame in the effect list: [frame, mask] becomes [mask, frame].
    if (lastFrame >= 0 && lastFrame < lastMask) shape->ExchangeEffects(lastFrame, lastMask);
    return true;
  }
  const int added = shape->AddEffectByClass(&TdtpMaskEffect::StaticClass(), true);
  effect = dynamic_cast<TdtpMaskEffect *>(shape->GetEffects(added));
  if (!effect) return false;
  auto *bitmap = dynamic_cast<TdtpBitmapMask *>(effect->GetMasks(effect->AddMaskByClass(&TdtpBitmapMask::StaticClass(), true)));
  if (!bitmap) return false;
  bitmap->Image().SetStorage(FMain.Settings.Storage ? skExternal : skEmbedded);
  load(*bitmap);
  // The new mask effect counts as the last one. [frame, X] has become [frame, X, mask], and the
  // exchange makes it [mask, X, frame]; effects in between keep their places.
  const int last = shape->EffectCount() - 1;
  if (lastFrame >= 0 && lastFrame < last) shape->ExchangeEffects(lastFrame, last);
  return true;
}

void TMainDrops::PlacePicture(const QString &File, QPoint Point, int Tab) {
  TdtpPage *page = FDocument.GetCurrentPage();
  const QString kind = KindOfTab(Tab);
  if (!page || kind.isEmpty()) return;
  const float divisor = float(std::max(1, FMain.ResampleDivisor()));
  TdtpShape *focused = FDocument.GetFocusedShape();
  const bool intoPlaceholder =
      FDocument.HasSelection() && focused && (focused->GetName() == PhotoName || focused->GetName() == ClipartName);
  // A page frame is looked for only as the topmost shape and a background only as the lowest,
  // hence the last and the first index. The old one goes before the new one comes; a frame meant
  // for a placeholder leaves the page frame alone.
  if (Tab == btFrames && !intoPlaceholder && page->GetShapeCount() > 0 &&
      page->GetShapes(page->GetShapeCount() - 1)->GetName() == FrameName)
    page->DeleteShape(page->GetShapeCount() - 1);
  if (Tab == btBackgrounds && page->GetShapeCount() > 0 && page->GetShapes(0)->GetName() == BackgroundName)
    page->DeleteShape(0);

  // A frame picture onto the one selected placeholder: its frame effect shows it.
  if (Tab == btFrames && !IsMetafile(File) && FDocument.GetSelectionCount() == 1) {
    auto *selected = dynamic_cast<TdtpEffectShape *>(FDocument.Selection(0));
    if (selected && (selected->GetName() == PhotoName || selected->GetName() == ClipartName)) {
      if (TdtpShape *parent = selected->Parent()) parent->RecordChildState(selected);
      TdtpFrameEffect *frame = nullptr;
      for (int i = 0; i < selected->EffectCount(); ++i)
        if (auto *f = dynamic_cast<TdtpFrameEffect *>(selected->GetEffects(i))) frame = f;
      // A new effect gets fill method 1; one that was already there keeps its own and changes only
      // its picture.
      if (!frame) {
        frame = dynamic_cast<TdtpFrameEffect *>(
            selected->GetEffects(selected->AddEffectByClass(&TdtpFrameEffect::StaticClass(), true)));
        if (!frame) return;
        frame->FramePicture().LoadFromFile(File, page->GetPageWidth(), page->GetPageHeight(),
                                           FMain.Editing().PictureLoadDpi());
        frame->SetFillMethod(1);
      } else {
        frame->FramePicture().LoadFromFile(File, page->GetPageWidth(), page->GetPageHeight(),
                                           FMain.Editing().PictureLoadDpi());
      }
      frame->Changed();
      return;
    }
  }

  if (IsMetafile(File)) {
    auto metafile = std::make_unique<TdtpExposedMetafile>();
    metafile->Image().LoadFromFile(File, 0, 0, 0);
    // Taken before the move below empties the unique_ptr; the document owns the shape from then
    // on.
    TdtpExposedMetafile *shape = metafile.get();
    FDocument.AddShape(std::move(metafile));
    const TFloatPoint at = page->ScreenToShape(TFloatPoint{float(Point.x()), float(Point.y())});
    // A drop left of the page, say with at.X = -12.5, is moved to the edge at 0; the top is
    // treated alike.
    shape->SetBoundingLeft(std::max(0.0f, at.X));
    shape->SetBoundingTop(std::max(0.0f, at.Y));
    return;
  }

  auto selectOnly = [this](TdtpShape *Shape) {
    FDocument.ClearSelection();
    Shape->SetSelected(true);
    FDocument.SetFocusedShape(Shape);
  };
  bool replace = false;
  TdtpCropBitmap *placeholder = nullptr;
  if ((Tab == btPhotos || Tab == btCliparts) && DropOnPlaceholder) {
    uint8_t hitKind = 0;
    placeholder = dynamic_cast<TdtpCropBitmap *>(FDocument.FindSelectableShapeAt(TPoint{Point.x(), Point.y()}, hitKind));
    replace = placeholder != nullptr;
    // An empty placeholder is filled without asking. Any answer but Yes leaves the placeholder as
    // it is, and the picture is inserted without replacing.
    if (placeholder && FMain.AskBeforeReplace && !placeholder->PictureSize().isEmpty())
      replace = FMain.Editing().AskReplaceImage() == mrYes;
  }
  const QPoint global = GlobalOf(Point);
  if (replace) page->RecordChildState(placeholder);
  FDocument.InsertImageByKind(File, TPoint{global.x(), global.y()}, divisor, replace, kind);
  if (replace) {
    selectOnly(placeholder);
  } else if (TdtpShape *added = KeepInserted(*page)) {
    selectOnly(added);
  }
  // Frames and backgrounds show the whole picture: 3000 x 2000 pixels give the crop rectangle 0,
  // 0, 3000, 2000. The loop covers all crop shapes of that kind on the page and passes over those
  // without a picture.
  if (kind == FrameName || kind == BackgroundName)
    for (int i = 0; i < page->GetShapeCount(); ++i)
      if (auto *crop = dynamic_cast<TdtpCropBitmap *>(page->GetShapes(i)); crop && crop->GetName() == kind) {
        const QSize size = crop->PictureSize();
        if (!size.isEmpty()) crop->SetCropRect(TRect{0, 0, size.width(), size.height()});
      }
}

// InView is false for a drop on the window outside the viewport, where only a text file has an
// effect beyond clearing the selection. Shift makes a picture clip-art instead of a photo.
void TMainDrops::DesktopDrop(const QString &File, QPoint Point, bool Shift, bool InView) {
  TWaitCursor cursor;
  TBracket step([this] { FDocument.BeginUndo(); }, [this] { FDocument.EndUndo(); });
  FDocument.ClearSelection();
  if (IsReadablePicture(File)) {
    if (!InView) return;
    const QString kind = Shift ? ClipartName : PhotoName;
    const float divisor = float(std::max(1, FMain.ResampleDivisor()));
    const QPoint global = GlobalOf(Point);
    uint8_t hitKind = 0;
    TdtpShape *hit = FDocument.FindSelectableShapeAt(TPoint{Point.x(), Point.y()}, hitKind);
    TdtpPage *page = FDocument.GetCurrentPage();
    if (!page) return;
    QString reason;
    if (!DecodesToPicture(File, page->GetPageWidth(), page->GetPageHeight(), FMain.Editing().PictureLoadDpi(), &reason)) {
      TellUnreadable(File, reason);
      return;
    }
    if (hit && hit->GetName() == kind) {
      // Any answer but Yes still inserts the picture, only without replacing; the old state is
      // therefore recorded just for a replacement.
      const bool replace = FMain.Editing().AskReplaceImage() == mrYes;
      if (replace)
        if (TdtpShape *parent = hit->Parent()) parent->RecordChildState(hit);
      FDocument.InsertImageByKind(File, TPoint{global.x(), global.y()}, divisor, replace, kind);
      KeepInserted(*page);
      // Kept in the same step: a conversion outside the records would leave them pointing at
      // shapes that are gone.
      ConvertBitmapShapesToCropBitmaps(FDocument);
      // The conversion may have replaced shapes, so the top one is fetched anew and hit is not
      // used again.
      if (const int count = FDocument.GetShapeCount(); count > 0) {
        TdtpShape *top = FDocument.Shapes(count - 1);
        top->InvalidateScreen();
        FMain.Editing().ShapeInsertClosed(top);
      }
    } else {
      FDocument.InsertImageByKind(File, TPoint{global.x(), global.y()}, divisor, false, kind);
      KeepInserted(*page);
    }
    FMain.RefreshCaptionAndState();
    return;
  }
  if (QFileInfo(File).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) InsertText(File);
}

// Tag 1450 marks the shape to pick up; it is reset to 0 so that the next call does not take the
// same shape again. If several carry it, the one with the highest index is returned, and null if
// none does. The fitting comes before the FillsPage test, which thus judges the final size.
TdtpShape *TMainDrops::KeepInserted(TdtpPage &Page) {
  TdtpShape *added = nullptr;
  for (int i = 0; i < Page.GetShapeCount(); ++i)
    if (TdtpShape *s = Page.GetShapes(i); s->Tag() == 1450) {
      s->SetTag(0);
      added = s;
    }
  if (!added) return nullptr;
  // Placed at the drop point with a size of its own, it would reach past the page's edges.
  FitIntoPage(*added, Page, 0);
  // A photo that fills the page (the first photo of a page does) leaves the month grid and the
  // texts readable over it.
  if (added->GetName() == PhotoName && FillsPage(*added, Page)) PutBelowCalendarsAndTexts(FDocument, *added);
  return added;
}

// Queued, so the message appears after the drop has returned to the event loop, with the undo step
// closed and the wait cursor gone. The strings are captured by value because the caller's may be
// gone by then; if this object is destroyed first, Qt drops the call.
void TMainDrops::TellUnreadable(const QString &File, const QString &Reason) {
  QMetaObject::invokeMethod(
      this,
      [this, File, Reason] {
        FMain.LocalizedMessageDlg(PictureUnreadableText(File, Reason), TMsgDlgType::mtError, mbOK);
      },
      Qt::QueuedConnection);
}

void TMainDrops::InsertText(const QString &File) {
  QString text;
  try {
    text = ReadDroppedText(File);
  } catch (const Exception &e) {
    FMain.LocalizedMessageDlg(e.Message(), TMsgDlgType::mtWarning, mbOK);
    return;
  }
  if (text.isEmpty() || !FDocument.GetCurrentPage()) return;
  auto memo = std::make_unique<TdtpPolygonMemo>();
  memo->SetFontSize(16);
  memo->SetText(text);
  memo->SetShowHint(true);
  // Applied after the font size of 16 and the text are set, so the defaults, where there are any,
  // have the last word.
  if (const auto &apply = FMain.Editing().Insert().Defaults.ApplyMemoShapeDefaults) apply(*memo);
  TdtpPolygonMemo *shape = memo.get();
  FDocument.AddShape(std::move(memo));
  shape->InvalidateScreen();
  FMain.Editing().ShapeInsertClosed(shape);
  FMain.RefreshCaptionAndState();
}

bool TMainDrops::eventFilter(QObject *Watched, QEvent *Event) {
  const QEvent::Type type = Event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
    return QObject::eventFilter(Watched, Event);
  auto *drop = static_cast<QDropEvent *>(Event);
  const bool view = Watched != &FMain;
  const QPoint point = drop->position().toPoint();
  // Forgets the answer cached by InputAt, so that a file changed since the last drag is tested
  // again.
  if (type == QEvent::DragEnter) FReadableFile.clear();
  bool take = false;
  if (type == QEvent::Drop) {
    if (view) {
      take = DocumentDragDrop(drop->mimeData(), point, drop->modifiers(), drop->source());
    } else if (const QString file = FirstDroppedFile(drop->mimeData()); !file.isEmpty()) {
      DesktopDrop(file, point, drop->modifiers() & Qt::ShiftModifier, false);
      take = true;
    }
  } else if (drop->mimeData()->hasFormat(QString::fromLatin1(ThumbnailMimeType))) {
    take = view && DocumentDragOver(drop->mimeData(), point, drop->source());
    // Entering where nothing takes the drop (the page's edge on the way from the browser to a
    // shape) still follows the drag: the points further on decide.
    if (view && type == QEvent::DragEnter) {
      drop->acceptProposedAction();
      return true;
    }
  } else {
    // Mirrors DesktopDrop: a picture needs the viewport, while a text file is taken on the window
    // as well.
    const QString file = FirstDroppedFile(drop->mimeData());
    take = (view && IsReadablePicture(file)) || QFileInfo(file).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
  }
  if (take) drop->acceptProposedAction();
  else drop->ignore();
  // True keeps these events from the watched widget's own handlers, whether the drop is taken or
  // not.
  return true;
}
