/*
 * Runs the user's edit, arrange, view and help commands: a command changes the document first and
 * then has the host refresh what shows that state. Commands made of several document calls hold an
 * undo bracket, so that they come back with one undo, and the bracket is closed before the refresh
 * wherever its block ends first. Commands for a single shape get it from SoleSelected, which also
 * moves the focus to it. Restacking relies on shape indexes running from the bottom (0) to the
 * top.
 */
#include "app/editing/commands.h"

#include "engine/document/cropconverters.h"
#include "engine/document/document.h"
#include "engine/document/documentbracket.h"
#include "engine/document/page.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "platform/gfx/bitmap32.h"
#include "platform/lang/langmanager.h"

#include <QFileInfo>
#include <QUrl>
#include <cmath>

namespace {

const QString BackgroundName = QStringLiteral("BackGr");

// BeginUndo runs now and EndUndo when the returned bracket goes out of scope, early returns
// included. The result has to be kept in a variable, or the step would close before the changes it
// is meant to hold.
auto UndoGroup(TdtpDocument &Doc) {
  return TBracket([&Doc] { Doc.BeginUndo(); }, [&Doc] { Doc.EndUndo(); });
}

bool IsBackground(const TdtpShape *Shape) { return Shape && Shape->GetName() == BackgroundName; }

} // namespace

TMainCommands::TMainCommands(TdtpDocument &Document, TCommandHost &Host) : FDocument(Document), FHost(Host) {}

// The layers list takes precedence; action states are asked for here just when the Layers tab is
// not active and Uas is set.
void TMainCommands::RefreshLayersOr(bool Uas) {
  if (FHost.LayersTabActive()) FHost.RefreshLayers();
  else if (Uas) FHost.UpdateActionStates();
}

TdtpShape *TMainCommands::SoleSelected() {
  if (FDocument.GetSelectionCount() != 1) return nullptr;
  TdtpShape *shape = FDocument.Selection(0);
  if (shape) FDocument.SetFocusedShape(shape);
  return shape;
}

// The document's events come while a step is replayed, before its undo and redo lists are
// final: the action states (and the browser's usage counts with them) follow afterwards in
// every case, the Layers tab's rows too while it shows.
void TMainCommands::AfterReplay() {
  if (FHost.LayersTabActive()) FHost.RefreshLayers();
  FHost.UpdateActionStates();
}

void TMainCommands::acUndoExecute() {
  FDocument.Undo();
  AfterReplay();
}

void TMainCommands::acRedoExecute() {
  FDocument.Redo();
  AfterReplay();
}

void TMainCommands::acCutExecute() {
  FDocument.CutToClipboard();
  FHost.UpdateActionStates();
}

void TMainCommands::acCopyExecute() {
  FDocument.CopyToClipboard();
  FHost.UpdateActionStates();
}

void TMainCommands::acPasteExecute() {
  // Cleared before either kind of paste, so the earlier selection does not stay mixed with what is
  // pasted.
  FDocument.ClearSelection();
  // A picture on the clipboard wins over shapes; the document's own paste runs when there is none.
  const QImage picture = FHost.ClipboardPicture();
  if (picture.isNull()) {
    try {
      FDocument.PasteFromClipboard();
    } catch (const EDocumentError &e) {
      // Refused whole (a page past its shape bound): the person is told why.
      FHost.Message(e.Message(), TMsgDlgType::mtError, mbOK);
      return;
    }
    const int count = FDocument.GetShapeCount();
    // The last index is the top of the stack, where the shape pasted last is looked for. An empty
    // page gives nil and nothing is focused.
    if (TdtpShape *last = count > 0 ? FDocument.Shapes(count - 1) : nullptr) {
      FDocument.SetFocusedShape(last);
      last->SetSelected(true);
      last->InvalidateScreen();
    }
    FHost.UpdateActionStates();
    return;
  }
  if (!FDocument.GetCurrentPage()) return;
  auto shape = std::make_unique<TdtpBitmapShape>();
  TBitmap32 bitmap;
  bitmap.Assign(picture);
  shape->Image()->AssignBitmap(&bitmap, QStringLiteral(".hck"));
  // Nothing has reached the document yet, so leaving here frees the new shape and records no
  // insertion.
  if (shape->Image()->IsMissing()) return;
  // Half the size the document's render resolution gives the picture.
  const float mmPerPixel = 25.4f / FDocument.RenderDPI() / 2;
  shape->SetName(QStringLiteral("Photo"));
  shape->SetBoundingLeft(5);
  shape->SetBoundingTop(5);
  shape->SetDocWidth(float(picture.width()) * mmPerPixel);
  shape->SetDocHeight(float(picture.height()) * mmPerPixel);
  FDocument.InsertShape(FDocument.GetShapeCount(), std::move(shape));
  {
    // The insertion above is already recorded. The aspect flag and the conversion to a crop shape
    // belong to it and are kept out of the undo list, so one undo takes the paste back.
    auto suspended = TBracket([this] { FDocument.SuspendUndo(); }, [this] { FDocument.ResumeUndo(); });
    if (TdtpShape *top = FDocument.Shapes(FDocument.GetShapeCount() - 1)) top->SetPreserveAspect(true);
    ConvertBitmapShapesToCropBitmaps(FDocument);
  }
  // Looked up again because the conversion may have put another object in the place of the
  // inserted shape; a pointer from before it must not be used.
  if (TdtpShape *top = FDocument.Shapes(FDocument.GetShapeCount() - 1)) {
    top->InvalidateScreen();
    FHost.ShapeInsertClosed(top);
  }
}

void TMainCommands::acDeleteExecute() {
  if (FHost.PageListFocused()) FHost.PageDelete();
  else acShapeDeleteExecute();
}

void TMainCommands::ConfirmDeleteShapes() {
  const int n = FDocument.GetSelectionCount();
  if (n >= 2) {
    const QString text = FormatTemplate(FHost.Constant(QStringLiteral("deleter")), {n});
    // No, Cancel and any other answer than Yes keep the shapes. With fewer than two selected there
    // is no question.
    if (FHost.Message(text, TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel) != mrYes) return;
  }
  // All the shapes go in one undo step.
  auto group = UndoGroup(FDocument);
  FDocument.DeleteSelection();
}

void TMainCommands::acShapeDeleteExecute() {
  // Read before the deletion, since the refreshes that follow it may switch the tab; the Layers
  // tab is brought back if it was showing.
  const bool layers = FHost.LayersTabActive();
  ConfirmDeleteShapes();
  FHost.RefreshCaptionAndState();
  if (layers) {
    FHost.ShowLayersTab();
    FHost.RefreshLayers();
  }
}

void TMainCommands::acSelectAllShapeExecute() {
  FDocument.SelectAll();
  FHost.UpdateActionStates();
}

void TMainCommands::acGroupExecute() {
  FDocument.GroupSelection();
  RefreshLayersOr(true);
}

void TMainCommands::acUngroupExecute() {
  // Remembered for the same reason as in acShapeDeleteExecute: ungrouping changes the selection,
  // and the tab may change with it.
  const bool layers = FHost.LayersTabActive();
  FDocument.UngroupSelection();
  if (layers) FHost.ShowLayersTab();
  RefreshLayersOr(true);
}

void TMainCommands::acMoveBackExecute() {
  FDocument.SendBackward();
  RefreshLayersOr(true);
}

void TMainCommands::acMoveFwdExecute() {
  FDocument.BringForward();
  RefreshLayersOr(true);
}

void TMainCommands::acMoveToBgExecute() {
  {
    auto group = UndoGroup(FDocument);
    // A background stays at the bottom; the walk starts above it, so a selected background
    // stays where it is.
    int insert = IsBackground(FDocument.Shapes(0)) ? 1 : 0;
    // Walking upwards and inserting at or below i leaves the shapes still to be visited at their
    // indexes, and insert++ keeps the moved ones in order. From A, B, C, D with B and D selected:
    // B goes to 0, giving B, A, C, D, then D goes to 1, giving B, D, A, C.
    for (int i = insert; i < FDocument.GetShapeCount(); ++i) {
      TdtpShape *shape = FDocument.Shapes(i);
      if (!shape || !shape->Selected()) continue;
      std::unique_ptr<TdtpShape> owned = FDocument.ExtractShape(shape);
      if (!owned) continue;
      FDocument.InsertShape(insert++, std::move(owned));
      // The shape is selected again after its trip out of the document, so that a further arrange
      // command finds it.
      shape->SetSelected(true);
    }
  }
  RefreshLayersOr(true);
}

void TMainCommands::acMoveToFgExecute() {
  {
    auto group = UndoGroup(FDocument);
    int insert = FDocument.GetShapeCount() - 1;
    // The mirror of acMoveToBgExecute, from the top down. From A, B, C, D with A and C selected: C
    // goes to 3, giving A, B, D, C, then A goes to 2, giving B, D, A, C; C stays above A.
    for (int i = insert; i >= 0; --i) {
      TdtpShape *shape = FDocument.Shapes(i);
      if (!shape || !shape->Selected()) continue;
      std::unique_ptr<TdtpShape> owned = FDocument.ExtractShape(shape);
      if (!owned) continue;
      FDocument.InsertShape(insert--, std::move(owned));
      shape->SetSelected(true);
    }
  }
  RefreshLayersOr(true);
}

void TMainCommands::AlignExecute(const QString &Action) {
  LastAlignAction = Action;
  if (Action == QStringLiteral("acAlignLft")) FDocument.AlignLeft();
  else if (Action == QStringLiteral("acAlignRgt")) FDocument.AlignRight();
  else if (Action == QStringLiteral("acAlignTop")) FDocument.AlignTop();
  else if (Action == QStringLiteral("acAlignBtm")) FDocument.AlignBottom();
  else if (Action == QStringLiteral("acAlignCtr") || Action == QStringLiteral("acAlignMid")) {
    const bool horizontal = Action == QStringLiteral("acAlignCtr");
    auto group = UndoGroup(FDocument);
    // One shape is centred on the page; several on their common extent.
    const TdtpPage *page = FDocument.GetCurrentPage();
    // With several shapes selected SoleSelected gives nil and the page step is skipped; the
    // document's centring call below then does the work.
    if (TdtpShape *shape = SoleSelected(); shape && page) {
      const TFloatRect b = shape->GetBoundingRect();
      // A box 50 wide on a page 210 wide gets its left edge at 105 - 25 = 80.
      if (horizontal) shape->SetBoundingLeft(page->GetPageWidth() / 2 - b.Width() / 2);
      else shape->SetBoundingTop(page->GetPageHeight() / 2 - b.Height() / 2);
    }
    if (horizontal) FDocument.AlignHorzCenter();
    else FDocument.AlignVertCenter();
  } else {
    return;
  }
  FHost.UpdateActionStates();
}

void TMainCommands::acFitToPageExecute() {
  TdtpShape *shape = SoleSelected();
  const TdtpPage *page = FDocument.GetCurrentPage();
  if (!shape || !page) return;
  {
    auto group = UndoGroup(FDocument);
    shape->SetDocRect(TFloatRect{0, 0, page->GetPageWidth(), page->GetPageHeight()});
    // The frame is sized first and the bounding box is then moved to the page's corner, as it is
    // the box and not the frame that has to start at 0.
    shape->SetBoundingTop(0);
    shape->SetBoundingLeft(0);
    if (auto *photo = dynamic_cast<TdtpCropBitmap *>(shape)) {
      // The frame now has the page's proportions, so the old crop no longer suits it: a centred
      // one is computed for the new frame, and the aspect is stored after that.
      photo->SetCropRect(photo->GetCenteredCropRect());
      photo->StoreAspect();
    }
  }
  FHost.Fade();
}

void TMainCommands::acZoomPlusExecute() { FDocument.ZoomIn(); }
void TMainCommands::acZoomMinusExecute() { FDocument.ZoomOut(); }

void TMainCommands::acZoomPageExecute() {
  FDocument.ZoomToFit();
  FHost.Fade();
}

void TMainCommands::acZoomWidthExecute() {
  const TdtpPage *page = FDocument.GetCurrentPage();
  if (!page) return;
  // The distance between the page's two top corners on the screen gives the present scale,
  // whatever the scrolling.
  const float left = page->ShapeToScreen(TFloatPoint{0, 0}).X;
  const float right = page->ShapeToScreen(TFloatPoint{page->GetPageWidth(), 0}).X;
  const double onScreen = double(right) - left;
  // One screen pixel per page pixel at 300 dpi; the stored percentage is 100 afterwards.
  const double percent = double(page->GetPageWidth()) * 300 / 25.4 / onScreen * 100;
  if (!(onScreen > 0) || !std::isfinite(percent) || !(percent > 0)) return;
  // SetZoomPercent scales by new / old: scale first so that the reset to 100 ends there.
  FDocument.ScaleView(float(percent / 100 * FDocument.ZoomPercent() / 100));
  FDocument.SetZoomPercent(100);
  FHost.Fade();
}

void TMainCommands::acMarginExecute() {
  FDocument.SetShowMargins(!FDocument.ShowMargins());
  FHost.UpdateActionStates();
}

void TMainCommands::HelpersExecute(int Method) {
  FDocument.SetHelperMethod(TdtpHelperMethodType(Method));
  FHost.UpdateActionStates();
}

void TMainCommands::acSnapToGridExecute() {
  FDocument.SetSnapToGrid(!FDocument.SnapToGrid());
  FHost.UpdateActionStates();
}

void TMainCommands::acStepRotationExecute() {
  // Toggles between free rotation (0) and steps of 5; any other step angle in force goes to 0
  // first.
  FDocument.SetStepAngle(FDocument.StepAngle() != 0 ? 0 : 5);
  FHost.UpdateActionStates();
}

void TMainCommands::ViewStyleExecute(int Style) {
  FDocument.SetViewStyle(uint8_t(Style));
  FHost.UpdateActionStates();
}

void TMainCommands::acHandlesWKExecute(bool Checked) {
  FDocument.SetHandlePainter(Checked ? TdtpHandlePainterType::hpW2K3Handle : TdtpHandlePainterType::hpStippleHandle);
  FDocument.Invalidate();
}

void TMainCommands::HotZoneExecute(int Scrolling, bool EditorRefreshing) {
  if (EditorRefreshing) return;
  FDocument.SetHotZoneScrolling(TdtpHZScrollingType(Scrolling));
  FHost.UpdateActionStates();
}

void TMainCommands::acRenderAtScreenResExecute(bool EditorRefreshing) {
  // This command flips the setting instead of taking a value, so a call let through during a
  // refresh would reverse what the user chose.
  if (EditorRefreshing) return;
  FDocument.SetRenderAtScreenRes(!FDocument.RenderAtScreenRes());
  FHost.UpdateActionStates();
}

void TMainCommands::mniLockShape1Click() {
  TdtpShape *shape = SoleSelected();
  if (!shape) return;
  FHost.HideFloatingToolbars();
  // Deselected before selecting is forbidden, so the locked shape does not stay behind in the
  // selection.
  shape->SetSelected(false);
  shape->SetAllowSelect(false);
  shape->SetAllowResize(false);
  shape->SetAllowMove(false);
  shape->SetAllowRotate(false);
  shape->SetAllowDelete(false);
  FHost.UpdateActionStates();
  if (FHost.LayersTabActive()) FHost.RefreshLayerRows();
}

void TMainCommands::mniUnlockShape1Click() {
  if (FHost.PointInView(LastMouseDownPoint)) {
    uint8_t kind = 0;
    // A locked shape no longer allows selection, so SoleSelected cannot be relied on to give it.
    // It is searched for under LastMouseDownPoint, which has to be up to date when this command
    // runs.
    TdtpShape *shape = FDocument.HitTest(LastMouseDownPoint, kind);
    if (shape && kind == 1) {
      shape->SetAllowSelect(true);
      shape->SetAllowResize(true);
      shape->SetAllowMove(true);
      shape->SetAllowRotate(true);
      shape->SetAllowDelete(true);
      shape->SetAllowEdit(true);
      if (FHost.LayersTabActive()) FHost.RefreshLayerRows();
    }
  }
  FHost.UpdateActionStates();
}

namespace {
QString OwnHelpFile(const QString &HelpFolder, const QLocale &Locale) {
  const QString code = QLocale::languageToCode(Locale.language());
  // English and the C locale use the index.html at the top of the help folder, so they have no
  // file of their own and give an empty path.
  if (code.isEmpty() || Locale.language() == QLocale::English || Locale.language() == QLocale::C) return QString();
  return HelpFolder + code + QStringLiteral("/index.html");
}
} // namespace

bool HasOwnHelp(const QString &HelpFolder, const QLocale &Locale) {
  const QString own = OwnHelpFile(HelpFolder, Locale);
  return !own.isEmpty() && QFileInfo(own).isFile();
}

QString HelpFileFor(const QString &HelpFolder, const QLocale &Locale) {
  return HasOwnHelp(HelpFolder, Locale) ? OwnHelpFile(HelpFolder, Locale) : HelpFolder + QStringLiteral("index.html");
}

void TMainCommands::acHelpContentsExecute() {
  // Checked first so that a missing file and a failed opening get different messages.
  if (!QFileInfo(HelpFile).isFile()) {
    FHost.Message(QStringLiteral("The help file %1 is missing").arg(HelpFile), TMsgDlgType::mtError, mbOK);
    return;
  }
  if (!FHost.OpenUrl(QUrl::fromLocalFile(HelpFile).toString()))
    FHost.Message(QStringLiteral("The help file %1 could not be opened").arg(HelpFile), TMsgDlgType::mtError, mbOK);
}

void TMainCommands::mniMoreTemplatesClick() {
  // The address comes from a translated constant: surrounding blanks are trimmed because strict
  // parsing would reject them. An empty text, another scheme or an address without a host opens
  // nothing and shows no message.
  const QUrl url(FHost.Constant(QStringLiteral("template")).trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && !url.host().isEmpty() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")))
    FHost.OpenUrl(url.toString());
}
