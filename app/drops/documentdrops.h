#pragma once
// Drops onto the document view: thumbnails of the image browser (photos, frames, backgrounds,
// masks, cliparts, text effects), tiles of the Effect tab's view (effect styles and saved
// objects) and files from the desktop (pictures, metafiles, texts). The drag-over rule is a
// pure function; TMainDrops applies it to the view and runs every drop as one undo step,
// restoring the cursor and closing the step whatever happens.

#include <QObject>
#include <QPoint>
#include <QString>

class QMimeData;
class TdtpDocument;
class TdtpEffectShape;
class TdtpPage;
class TdtpShape;
class TfrmMain;

// Where a drag over the document comes from.
enum class TDragSource { Browser, EffectView };

// What the drag-over rule looks at.
struct TDragOverInput {
  int Tab = 0; // the browser's tab (TBrowserTab); counts for browser drags only
  TDragSource Source = TDragSource::Browser;
  bool Readable = false; // the dragged file exists and is a picture the engine reads
  bool Inside = true;    // the point lies in the document's view
  bool Hit = false;      // a selectable shape under the point
  QString HitName;
  bool HitSelected = false;
  bool HitIsPhoto = false; // a photo shape (TdtpCropBitmap)
  bool HitIsText = false;  // a text shape
  bool HitIsPolygonText = false;
  QString Category; // the Effect tab's category box
};

enum class TDragSelection { Keep, SelectHit, Clear };

struct TDragOverResult {
  bool Accept = false;
  TDragSelection Selection = TDragSelection::Keep;
  // A "Photo" on the Photos tab or a "Clipart" on the Cliparts tab is under the point.
  bool DropOnPlaceholder = false;
  // The drop applies to the hit shape (else to the focused one).
  bool TargetIsHit = false;
};

TDragOverResult DocumentDragOverRule(const TDragOverInput &In);

// Reads a dropped text file: at most MaxDroppedText bytes, UTF-8, else Latin-1. Raises with a
// message for a longer or unreadable file.
inline constexpr qint64 MaxDroppedText = 256 * 1024;
QString ReadDroppedText(const QString &File);

class TMainDrops : public QObject {
public:
  explicit TMainDrops(TfrmMain &Main);
  ~TMainDrops() override;

  // DocumentDragOver at a point of the view; the selection follows the rule. True to accept.
  bool DocumentDragOver(const QMimeData *Data, QPoint Point, QObject *Source);
  // DocumentDragDrop: true when the drop was taken (it may still change nothing).
  bool DocumentDragDrop(const QMimeData *Data, QPoint Point, Qt::KeyboardModifiers Modifiers, QObject *Source);
  // A browser thumbnail or effect tile double-clicked: dropped at (0, 0) onto the focused shape.
  void DropOnFocusedShape(const QString &File, TDragSource Source);
  // A file from the desktop dropped at a point of the view (Shift: a clipart).
  void DesktopDrop(const QString &File, QPoint Point, bool Shift, bool InView);

  int DropTargetIndex = 1000;
  bool DropOnPlaceholder = false;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  TDragOverInput InputAt(const QString &File, QPoint Point, TDragSource Source);
  bool IsEffectView(QObject *Source) const;
  // One drop of a thumbnail or tile: timed, with the wait cursor and one undo step, the view
  // faded in afterwards.
  void DropStep(TDragSource Source, const QString &File, QPoint Point);
  // The shape a style, text effect or mask goes to: the hit one, else the focused one while
  // shapes are selected; nil for none.
  TdtpShape *DropTarget();
  void BrowserDrop(const QString &File, QPoint Point);
  void EffectViewDrop(const QString &File);
  // The mask (and a frame's own mask) onto the target shape; false when there is none.
  bool DropMask(const QString &File);
  void PlacePicture(const QString &File, QPoint Point, int Tab);
  void InsertText(const QString &File);
  // The shape the last insertion by kind tagged (1450): untagged and kept inside the page; nil
  // when it made none.
  TdtpShape *KeepInserted(TdtpPage &Page);
  // A picture that gives no picture, said once the drop is over.
  void TellUnreadable(const QString &File, const QString &Reason);
  QPoint GlobalOf(QPoint Point) const;

  TfrmMain &FMain;
  TdtpDocument &FDocument;
  QString FReadableFile;
  bool FReadable = false;
};
