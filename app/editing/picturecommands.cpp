/*
 * Carries out commands on the pictures and effects of selected or focused shapes: swapping two
 * photos, loading another file into a shape, automatic levels, the histogram and the skew mode.
 * Each command first checks that the shape is of a kind it can handle and otherwise returns
 * without a change. Changes that belong together sit in an undo group that closes at the end of
 * its scope, and the host supplies dialogs, folders, messages and display updates.
 */
#include "app/editing/picturecommands.h"

#include "app/editing/documentevents.h"
#include "effects/coloreffects.h"
#include "effects/transformeffect.h"
#include "engine/document/document.h"
#include "engine/document/documentbracket.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/photos/cropservices.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/pictures/pictureprobe.h"

#include <QFileInfo>

namespace {

// The caller must keep the result in a named variable: the group ends when that object is
// destroyed, so a discarded result would close it at once.
auto UndoGroup(TdtpDocument &Doc) {
  return TBracket([&Doc] { Doc.BeginUndo(); }, [&Doc] { Doc.EndUndo(); });
}

// False both when the access gives no picture and when the picture is empty. The access ends on
// return, before the swap begins.
bool HasPicture(TdtpCropBitmap &Photo) {
  TdtpBitmapAccess picture(*Photo.Image());
  return picture && !picture->Empty();
}

} // namespace

// Names match exactly, including case. An empty result means that there is no folder for the name,
// and the dialog keeps its own start folder.
QString ReplaceFolderKey(const QString &ShapeName) {
  static const std::pair<const char *, const char *> keys[] = {
      {"Photo", "spphoto"}, {"Clipart", "spclip"}, {"Frame", "spframe"}, {"BackGr", "spback"}};
  for (const auto &[name, key] : keys)
    if (ShapeName == QLatin1String(name)) return QString::fromLatin1(key);
  return QString();
}

TPictureCommands::TPictureCommands(TdtpDocument &Document, TPictureCommandsHost &Host)
    : FDocument(Document), FHost(Host) {}

void TPictureCommands::acSwapImageExecute() {
  if (FDocument.GetSelectionCount() != 2) return;
  auto *a = dynamic_cast<TdtpCropBitmap *>(FDocument.Selection(0));
  auto *b = dynamic_cast<TdtpCropBitmap *>(FDocument.Selection(1));
  if (!a || !b || !HasPicture(*a) || !HasPicture(*b)) return;
  {
    // Declared before the undo group, so it is destroyed after it: the group closes while updates
    // are still held, and the fade starts once both have ended.
    auto update = TBracket([this] { FDocument.BeginUpdate(); }, [this] { FDocument.EndUpdate(); });
    auto group = UndoGroup(FDocument);
    SwapPictures(*a, *b);
  }
  FHost.Fade();
}

void TPictureCommands::acLoadFromFileExecute() {
  auto *shape = dynamic_cast<TdtpBitmapShape *>(FDocument.GetFocusedShape());
  if (!shape || FDocument.GetSelectionCount() != 1) return;
  if (!shape->Selected()) shape->SetSelected(true);
  // Opened before the dialog, so each return below, cancelling included, closes the group.
  auto group = UndoGroup(FDocument);
  std::unique_ptr<TdtpPictureOpenDialog> dialog = FHost.CreatePictureOpenDialog();
  const QFileInfo current(shape->Image()->Filename);
  // The folder of the present picture comes first, provided its file still exists; otherwise the
  // shape's name chooses one, such as "spclip" for "Clipart".
  if (!shape->Image()->Filename.isEmpty() && current.isFile()) dialog->SetInitialDir(current.absolutePath());
  else if (const QString key = ReplaceFolderKey(shape->GetName()); !key.isEmpty())
    dialog->SetInitialDir(FHost.PictureFolder(key));
  if (!dialog->Execute()) return;
  const QString file = dialog->GetFileName();
  const TdtpPage *page = FDocument.GetCurrentPage();
  const float pageWidth = page ? page->DocWidth() : 0, pageHeight = page ? page->DocHeight() : 0;
  const float dpi = FHost.PictureLoadDpi();
  // The new picture is tried first: a file that vanished or gives no picture keeps the old.
  QString reason;
  if (!QFileInfo(file).isFile() || !DecodesToPicture(file, pageWidth, pageHeight, dpi, &reason)) {
    // An empty file name is passed over in silence; a missing or undecodable file is reported.
    if (!file.isEmpty()) FHost.ShowMessage(PictureUnreadableText(file, reason));
    return;
  }

  // Captured before the first change, because both the way back in the catch and the undo record
  // at the end need the old picture.
  const TdtpBitmapShape::TPictureState old = shape->CapturePicture();
  FDocument.ClearSelection();
  const TFloatRect box = shape->GetDocRect();
  const bool keepAspect = shape->PreserveAspect();
  // The present flip and mirror states are recorded before they are cleared; afterwards the old
  // values would be lost to the undo step.
  for (const char *flag : {"Flipped", "Mirrored"}) shape->RecordState(QString::fromLatin1(flag));
  shape->SetFlipped(false);
  shape->SetMirrored(false);
  try {
    shape->Image()->LoadFromFile(file, pageWidth, pageHeight, dpi);
  } catch (const Exception &) {
    // Read once already: a file changed in between gives the old picture back.
    shape->Image()->RestorePictureData(old.Data, old.Filename, old.RelativeFilename);
    shape->SetDocRect(box);
    return;
  }
  auto *photo = dynamic_cast<TdtpCropBitmap *>(shape);
  // With the aspect kept, only the top left corner is put back and the size may follow the new
  // picture. Otherwise, and for a shape named "tlo", the whole old box is restored.
  if (keepAspect && shape->GetName() != QLatin1String("tlo")) {
    shape->SetDocPosition(box.Left, box.Top);
    shape->StoreAspect();
    if (photo) photo->SetAdaptAspectToImage(true);
  } else {
    shape->SetDocRect(box);
  }
  // Reached only after a successful load, so the fallback above records no picture change.
  shape->RecordPicture(old);
  shape->InvalidateScreen();
}

void TPictureCommands::acToolHistogramExecute() {
  if (TdtpShape *shape = FDocument.GetFocusedShape()) FHost.ShowHistogram(*shape);
}

void TPictureCommands::acToolAutoLevelsExecute() {
  auto *shape = dynamic_cast<TdtpEffectShape *>(FDocument.GetFocusedShape());
  if (!shape) return;
  {
    // The removal of old corrections and the new one are one step for the user.
    auto group = UndoGroup(FDocument);
    ApplyAutoLevels(shape);
  }
  // Called after the block has closed the undo group, so the host refreshes on the finished step.
  FHost.UpdateActionStates();
}

// Toggles skew mode. Leaving it only changes the style back and removes no effect; entering it
// groups the style change with adding a transform effect, so both are undone together. A flipped
// or mirrored shape, or one that takes no effects, gets the style alone.
void TPictureCommands::sLabel5Click() {
  TdtpShape *shape = FDocument.GetFocusedShape();
  if (!shape) return;
  if (shape->TransStyle() == TdtpTransStyleType::tmSkewMode) {
    shape->SetTransStyle(TdtpTransStyleType::tmResizeMode);
    return;
  }
  auto group = UndoGroup(FDocument);
  shape->SetTransStyle(TdtpTransStyleType::tmSkewMode);
  if (auto *effects = dynamic_cast<TdtpEffectShape *>(shape); effects && !shape->IsFlippedOrMirrored())
    effects->AddEffectByClass(&TdtpTransformEffect::StaticClass(), true);
}
