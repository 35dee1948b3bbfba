/*
 * Shows a scrolling grid of thumbnails and reads the pictures of files in the background, only for
 * cells that come into view. Painting draws what is at hand, then queues a pool task for each
 * visible entry that still lacks a picture; the task's result is posted back to the grid's thread,
 * stored in a bounded cache and drawn by the next paint. Item list, cache and loading marks are
 * touched on the grid's thread only, and a generation number discards results that belong to a
 * list since cleared. Layout is computed from the viewport width and scroll position, which
 * selection, hit testing and dragging share.
 */
#include "library/thumbnailgrid.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturemeta.h"
#include "platform/imaging/picturereader.h"

#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int DragDistance = 5;
constexpr int TextHeight = 14;

// The picture of a file for a thumbnail of Box: its EXIF thumbnail when it has one, else a
// reduced read. Null when the file cannot be read.
QImage LoadThumbnail(const QString &Path, QSize Box) {
  try {
    const QByteArray Exif = ReadExifThumbnail(Path);
    QImage Image;
    if (!Exif.isEmpty() && Image.loadFromData(Exif))
      return Image;
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
      return {};
    try {
      std::unique_ptr<TPictureReader> Reader = TPictureReader::Open(&File);
      TBitmap32 Bitmap;
      Reader->Read(Bitmap, Box.width(), Box.height());
      const QImage Decoded = Bitmap.AsQImage();
      const QImage Scaled = Decoded.scaled(Box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      // The thumbnail outlives the bitmap: a picture that already has the size comes back
      // from scaled() over the bitmap's pixels.
      return Scaled.constBits() == Decoded.constBits() ? Scaled.copy() : Scaled;
    } catch (const EPictureError &) {
      // Formats of the engine's own (through Qt's plugins) and the rest Qt reads.
      File.seek(0);
      ApplyQtAllocationLimit();
      QImageReader Qt(&File);
      if (Qt.size().isValid()) {
        // The size is checked before any pixels are decoded, and a refusal by exception leads to
        // the outer handler.
        CheckPictureSize(Qt.size().width(), Qt.size().height());
        // A very long picture can round to a zero side: 10000 by 10 in a box of 100 by 100 gives
        // 100 by 0, which expandedTo raises to 100 by 1.
        Qt.setScaledSize(Qt.size().scaled(Box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
      }
      return Qt.read();
    }
  } catch (const std::exception &) {
    return {};
  }
}

} // namespace

void WriteThumbnailDrag(QMimeData &Data, int Index, const QString &Path) {
  // The payload is the index, a line break and the path, so item 3 is written as "3", a break,
  // then its path. ReadThumbnailDrag splits at the first break, so the number has to come first.
  Data.setData(QString::fromLatin1(ThumbnailMimeType), (QString::number(Index) + u'\n' + Path).toUtf8());
}

bool ReadThumbnailDrag(const QMimeData *Data, int &Index, QString &Path) {
  if (!Data || !Data->hasFormat(QString::fromLatin1(ThumbnailMimeType)))
    return false;
  const QString Text = QString::fromUtf8(Data->data(QString::fromLatin1(ThumbnailMimeType)));
  const qsizetype Break = Text.indexOf(u'\n');
  if (Break < 0)
    return false;
  bool Ok = false;
  // A text that is no number makes Ok false, but Index and Path have been overwritten by then;
  // callers should use them only when the result is true.
  Index = Text.left(Break).toInt(&Ok);
  Path = Text.mid(Break + 1);
  return Ok;
}

TThumbnailGrid::TThumbnailGrid(QWidget *Parent) : QAbstractScrollArea(Parent), FPool(std::make_unique<QThreadPool>()) {
  FPool->setMaxThreadCount(LoaderCount);
  setObjectName(QStringLiteral("ImageEnMView1"));
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, move events arrive only while a button is held, which is all that starting a
  // drag needs.
  viewport()->setMouseTracking(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(20);
}

TThumbnailGrid::~TThumbnailGrid() {
  // Queued tasks are dropped and running ones waited for, so no task is still testing its pointer
  // to the grid while the grid is being destroyed.
  FPool->clear();
  FPool->waitForDone();
}

void TThumbnailGrid::Clear() {
  FItems.clear();
  FCache.clear();
  FCacheOrder.clear();
  FLoading.clear();
  FPool->clear();
  // Clearing the pool removes only tasks not yet started. One already running still delivers its
  // result, and the raised generation makes Loaded ignore it, so it cannot land on a new item with
  // the same index.
  ++FGeneration;
  FSelected = -1;
  verticalScrollBar()->setValue(0);
  UpdateScrollBars();
  Invalidate();
}

int TThumbnailGrid::Append(const TThumbnailItem &Item) {
  TEntry Entry;
  Entry.Item = Item;
  // A ready picture takes precedence over encoded bytes, and the bytes over the file at Path.
  if (!Item.Picture.isNull())
    Entry.Decoded = Item.Picture;
  else if (!Item.Image.isEmpty())
    Entry.Decoded = QImage::fromData(Item.Image);
  // RequestVisible skips entries that hold encoded bytes, so bytes that gave no picture are
  // removed to let the file be read.
  if (Entry.Decoded.isNull())
    Entry.Item.Image.clear();
  FItems.push_back(std::move(Entry));
  UpdateScrollBars();
  Invalidate();
  return Count() - 1;
}

// Nothing is read here; the files are loaded as painting reaches their cells. The selection is
// cleared without a call to OnImageSelect.
void TThumbnailGrid::SetPaths(const QStringList &Paths) {
  Clear();
  FItems.reserve(size_t(Paths.size()));
  for (const QString &Path : Paths) {
    TEntry Entry;
    Entry.Item.Path = Path;
    Entry.Item.BottomText = QFileInfo(Path).fileName();
    Entry.Item.TopText = QStringLiteral("0");
    FItems.push_back(std::move(Entry));
  }
  UpdateScrollBars();
  Invalidate();
}

void TThumbnailGrid::SetImage(int Index, const QByteArray &Encoded) {
  if (Index < 0 || Index >= Count())
    return;
  TEntry &Entry = FItems[size_t(Index)];
  Entry.Decoded = Encoded.isEmpty() ? QImage() : QImage::fromData(Encoded);
  // Bytes that give no picture leave the file to be read instead.
  Entry.Item.Image = Entry.Decoded.isNull() ? QByteArray() : Encoded;
  Invalidate();
}

void TThumbnailGrid::SetPicture(int Index, const QImage &Picture) {
  if (Index < 0 || Index >= Count())
    return;
  FItems[size_t(Index)].Item.Picture = Picture;
  FItems[size_t(Index)].Decoded = Picture;
  Invalidate();
}

void TThumbnailGrid::SetTopText(int Index, const QString &Text) {
  if (Index >= 0 && Index < Count())
    FItems[size_t(Index)].Item.TopText = Text;
  Invalidate();
}

void TThumbnailGrid::SetBottomText(int Index, const QString &Text) {
  if (Index >= 0 && Index < Count())
    FItems[size_t(Index)].Item.BottomText = Text;
  Invalidate();
}

QImage TThumbnailGrid::Shown(int Index) const {
  if (Index < 0 || Index >= Count())
    return {};
  const TEntry &Entry = FItems[size_t(Index)];
  // A picture given directly wins over one read from the file. An index not in the cache yields a
  // null image, which painting takes as nothing to show yet.
  return Entry.Decoded.isNull() ? FCache.value(Index) : Entry.Decoded;
}

void TThumbnailGrid::SetThumbnailSize(int Width, int Height) {
  FThumb = QSize(std::max(8, Width), std::max(8, Height));
  // Pictures read for the old size are read again.
  FCache.clear();
  FCacheOrder.clear();
  UpdateScrollBars();
  Invalidate();
}

void TThumbnailGrid::SetTextsVisible(bool On) {
  FTexts = On;
  UpdateScrollBars();
  Invalidate();
}

QSize TThumbnailGrid::CellSize() const {
  // The border counts on both sides and the texts add a line above and one below: a thumbnail
  // height of 80 with texts gives 80 + 28 plus twice the border.
  return QSize(FThumb.width() + 2 * FBorder, FThumb.height() + 2 * FBorder + (FTexts ? 2 * TextHeight : 0));
}

// At least one column, even when the viewport is narrower than a cell, because the row
// calculations divide by this number.
int TThumbnailGrid::Columns() const { return std::max(1, viewport()->width() / CellSize().width()); }

QRect TThumbnailGrid::CellRect(int Index) const {
  const QSize Cell = CellSize();
  const int C = Columns();
  // The result is in viewport coordinates, so the top is negative for rows scrolled past. With 4
  // columns, index 9 lies in column 1 of row 2, both counted from 0.
  return QRect(QPoint(Index % C * Cell.width(), Index / C * Cell.height() - verticalScrollBar()->value()), Cell);
}

int TThumbnailGrid::IndexAt(const QPoint &P) const {
  const QSize Cell = CellSize();
  // The strip to the right of the last column belongs to no cell; without this test a click there
  // would be counted as an item of the next row.
  if (P.x() < 0 || P.x() >= Columns() * Cell.width() || P.y() < 0)
    return -1;
  const int Row = (P.y() + verticalScrollBar()->value()) / Cell.height();
  const int Index = Row * Columns() + P.x() / Cell.width();
  return Index < Count() ? Index : -1;
}

std::pair<int, int> TThumbnailGrid::VisibleRange() const {
  // The range includes both ends, so {0, -1} makes the loops over it run zero times.
  if (FItems.empty())
    return {0, -1};
  const int CellH = CellSize().height(), C = Columns();
  // Dividing before multiplying rounds down to whole rows. With cells 100 high, 4 columns, a
  // scroll position of 250 and a viewport 300 high, First is 8 and Last is 23, or the last item if
  // there are fewer.
  const int First = verticalScrollBar()->value() / CellH * C;
  const int Last = std::min(Count() - 1, (verticalScrollBar()->value() + viewport()->height()) / CellH * C + C - 1);
  return {First, Last};
}

void TThumbnailGrid::UpdateScrollBars() {
  // Rounds up to whole rows: 10 items in 4 columns give 13 / 4 = 3.
  const int Rows = (Count() + Columns() - 1) / Columns();
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, Rows * CellSize().height() - viewport()->height()));
}

void TThumbnailGrid::ScrollTo(int Index) {
  if (Index < 0 || Index >= Count())
    return;
  const QRect R = CellRect(Index);
  // The offsets are relative to the viewport, so adding a top of -40 scrolls back by exactly 40. A
  // cell already in view causes no movement.
  if (R.top() < 0)
    verticalScrollBar()->setValue(verticalScrollBar()->value() + R.top());
  else if (R.bottom() > viewport()->height())
    verticalScrollBar()->setValue(verticalScrollBar()->value() + R.bottom() - viewport()->height());
}

void TThumbnailGrid::LockUpdate() { ++FLock; }

void TThumbnailGrid::UnlockUpdate() {
  // Locks nest, and only the last unlock repaints, once for everything changed meanwhile. An
  // unlock without a lock is ignored.
  if (FLock > 0 && --FLock == 0)
    Invalidate();
}

void TThumbnailGrid::Invalidate() {
  if (FLock == 0)
    viewport()->update();
}

void TThumbnailGrid::SetSelectedIndex(int Index) {
  // -1 is accepted and removes the selection. Choosing the current index again returns here, so
  // the handler is called only for a real change, after the new state is in place.
  if (Index < -1 || Index >= Count() || Index == FSelected)
    return;
  FSelected = Index;
  ScrollTo(Index);
  Invalidate();
  if (OnImageSelect)
    OnImageSelect(Index);
}

void TThumbnailGrid::ReportVisible() {
  const auto Range = VisibleRange();
  // Runs after each paint, so the comparison keeps the handler from being called again for an
  // unchanged range.
  if (Range == FLastVisible)
    return;
  FLastVisible = Range;
  if (OnVisibleRange)
    OnVisibleRange(Range.first, Range.second);
}

void TThumbnailGrid::RequestVisible() {
  const auto [First, Last] = VisibleRange();
  for (int I = First; I <= Last; ++I) {
    TEntry &Entry = FItems[size_t(I)];
    // Failed matters here: a finished load repaints, and painting calls this method again, so an
    // unreadable file would otherwise be read over and over. FLoading likewise prevents a second
    // task for a picture still on its way.
    if (!Entry.Decoded.isNull() || !Entry.Item.Image.isEmpty() || Entry.Failed || Entry.Item.Path.isEmpty() ||
        FCache.contains(I) || FLoading.contains(I))
      continue;
    FLoading.insert(I, true);
    const QString Path = Entry.Item.Path;
    const QSize Box = FThumb;
    const int Generation = FGeneration;
    QPointer<TThumbnailGrid> Self(this);
    // The task captures copies because the item list may change while it runs. The queued call
    // makes Loaded run on the grid's thread, where the pointer is tested again.
    FPool->start([Self, Path, Box, Generation, I] {
      const QImage Picture = LoadThumbnail(Path, Box);
      if (Self)
        QMetaObject::invokeMethod(
            Self.data(),
            [Self, Generation, I, Picture] {
              if (Self)
                Self->Loaded(Generation, I, Picture);
            },
            Qt::QueuedConnection);
    });
  }
}

void TThumbnailGrid::Loaded(int Generation, int Index, const QImage &Picture) {
  // A stale result leaves FLoading alone too, since the same index may by now be loading for the
  // new list.
  if (Generation != FGeneration || Index >= Count())
    return;
  FLoading.remove(Index);
  if (Picture.isNull()) {
    FItems[size_t(Index)].Failed = true;
  } else {
    FCache.insert(Index, Picture);
    // Removing the index first keeps it in the order list once. Beyond CacheSize the picture
    // loaded longest ago is dropped, however recently it was shown, and is read again when its
    // cell is next painted.
    FCacheOrder.removeAll(Index);
    FCacheOrder.append(Index);
    while (FCacheOrder.size() > CacheSize)
      FCache.remove(FCacheOrder.takeFirst());
  }
  Invalidate();
}

void TThumbnailGrid::SetBorderColor(const QColor &Value) {
  if (Value == FBorderColor) return;
  FBorderColor = Value;
  viewport()->update();
}

void TThumbnailGrid::paintEvent(QPaintEvent *) {
  QPainter P(viewport());
  P.fillRect(viewport()->rect(), palette().base());
  const auto [First, Last] = VisibleRange();
  QFont Small = font();
  Small.setPixelSize(11);
  P.setFont(Small);
  for (int I = First; I <= Last; ++I) {
    const QRect Cell = CellRect(I);
    const QRect Box(Cell.left() + FBorder, Cell.top() + FBorder + (FTexts ? TextHeight : 0), FThumb.width(),
                    FThumb.height());
    P.setPen(FBorderColor);
    // A one-pixel outline falls one pixel beyond the rectangle's width and height, so moving only
    // the left and top edges puts the frame just outside the box on all sides.
    P.drawRect(Box.adjusted(-1, -1, 0, 0));
    const QImage Picture = Shown(I);
    if (!Picture.isNull()) {
      // The picture is fitted to the box in both directions: in a box of 100 by 80, one of 400 by
      // 200 and one of 20 by 10 both come out as 100 by 50, centred 15 pixels down.
      const QSize Size = Picture.size().scaled(Box.size(), Qt::KeepAspectRatio).boundedTo(Picture.size().expandedTo(Box.size()));
      const QRect Target(Box.left() + (Box.width() - Size.width()) / 2, Box.top() + (Box.height() - Size.height()) / 2,
                         Size.width(), Size.height());
      P.drawImage(Target, Picture);
      P.setPen(QColor(128, 0, 0));
      P.drawRect(Target.adjusted(-1, -1, 0, 0));
    } else if (FItems[size_t(I)].Failed) {
      // A file that gives no picture: a crossed box and the word for it.
      P.fillRect(Box, QColor(235, 235, 235));
      P.setPen(QPen(QColor(160, 0, 0), 2));
      P.drawLine(Box.topLeft() + QPoint(6, 6), Box.bottomRight() - QPoint(6, 6));
      P.drawLine(Box.topRight() + QPoint(-6, 6), Box.bottomLeft() + QPoint(6, -6));
      // The word as large as fits the box, at least 7 pixels high.
      QFont Word = Small;
      while (Word.pixelSize() > 7 && QFontMetrics(Word).horizontalAdvance(UnreadableText) > Box.width() - 4)
        Word.setPixelSize(Word.pixelSize() - 1);
      P.setFont(Word);
      P.setPen(QColor(100, 0, 0));
      P.drawText(Box.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, UnreadableText);
      P.setFont(Small);
    }
    if (FTexts) {
      P.setPen(palette().text().color());
      const TThumbnailItem &Item = FItems[size_t(I)].Item;
      P.drawText(QRect(Cell.left(), Cell.top() + FBorder / 2, Cell.width(), TextHeight), Qt::AlignCenter, Item.TopText);
      // Shortened in the middle, so that the start of a long file name and its extension both stay
      // readable.
      P.drawText(QRect(Cell.left() + 2, Box.bottom() + 2, Cell.width() - 4, TextHeight), Qt::AlignCenter,
                 P.fontMetrics().elidedText(Item.BottomText, Qt::ElideMiddle, Cell.width() - 4));
    }
    if (I == FSelected) {
      P.setPen(QPen(QColor(Qt::red), 3));
      P.drawRect(Cell.adjusted(2, 2, -2, -2));
    }
  }
  // Loads are requested after drawing, for cells just painted without a picture. Both calls are
  // made within the paint event, so an OnVisibleRange handler runs there too.
  RequestVisible();
  ReportVisible();
}

void TThumbnailGrid::resizeEvent(QResizeEvent *Event) {
  QAbstractScrollArea::resizeEvent(Event);
  // The width decides the number of columns and with it the rows, so the scroll range has to
  // follow each resize.
  UpdateScrollBars();
}

// Cells are placed from the scroll bar's value while painting, so scrolling needs only a repaint.
void TThumbnailGrid::scrollContentsBy(int, int) { Invalidate(); }

void TThumbnailGrid::mousePressEvent(QMouseEvent *Event) {
  // Reset first, so pressing another button abandons a drag that was about to start.
  FPressIndex = -1;
  if (Event->button() != Qt::LeftButton)
    return;
  const int Index = IndexAt(Event->position().toPoint());
  if (Index >= 0)
    SetSelectedIndex(Index);
  // Uses the index found before the selection changed, because selecting a partly hidden cell
  // scrolls the grid and another cell may then lie under the mouse.
  FPressIndex = Index;
  FPressPos = Event->position().toPoint();
}

void TThumbnailGrid::mouseMoveEvent(QMouseEvent *Event) {
  if (FPressIndex < 0 || !(Event->buttons() & Qt::LeftButton))
    return;
  // The distance is horizontal plus vertical: a move of 3 and 2 reaches 5 and starts the drag, one
  // of 2 and 2 is still a click.
  if ((Event->position().toPoint() - FPressPos).manhattanLength() < DragDistance)
    return;
  StartDrag();
}

void TThumbnailGrid::mouseReleaseEvent(QMouseEvent *) { FPressIndex = -1; }

void TThumbnailGrid::StartDrag() {
  const int Index = FPressIndex;
  // Cleared before the drag runs, since its event loop may take the button release and a later
  // move must not start a second drag.
  FPressIndex = -1;
  if (Index < 0 || Index >= Count())
    return;
  if (OnStartDrag)
    OnStartDrag(Index);
  const QString Path = FItems[size_t(Index)].Item.Path;
  auto *Data = new QMimeData;
  WriteThumbnailDrag(*Data, Index, Path);
  // The local file address lets other programs accept the drop, while the grid's own format
  // carries the index as well.
  if (!Path.isEmpty())
    Data->setUrls({QUrl::fromLocalFile(Path)});
  QDrag Drag(this);
  // The drag object takes ownership of Data, so it is not deleted here.
  Drag.setMimeData(Data);
  const QImage Picture = Shown(Index);
  if (!Picture.isNull())
    Drag.setPixmap(QPixmap::fromImage(Picture.scaled(QSize(64, 64), Qt::KeepAspectRatio)));
  // Blocks until the drop or the cancellation, so OnEndDrag comes after the target has handled the
  // data.
  Drag.exec(Qt::CopyAction);
  // Dropped or cancelled alike.
  if (OnEndDrag)
    OnEndDrag();
}

void TThumbnailGrid::mouseDoubleClickEvent(QMouseEvent *Event) {
  const int Index = IndexAt(Event->position().toPoint());
  if (Index >= 0 && OnDblClick)
    OnDblClick(Index);
}

void TThumbnailGrid::keyPressEvent(QKeyEvent *Event) {
  // A handler that returns true has consumed the key, and the grid then does nothing with it.
  if (OnKeyDown && OnKeyDown(Event))
    return;
  const int C = Columns();
  int Target = FSelected;
  switch (Event->key()) {
  case Qt::Key_Left: Target -= 1; break;
  case Qt::Key_Right: Target += 1; break;
  case Qt::Key_Up: Target -= C; break;
  case Qt::Key_Down: Target += C; break;
  case Qt::Key_Home: Target = 0; break;
  case Qt::Key_End: Target = Count() - 1; break;
  default: QAbstractScrollArea::keyPressEvent(Event); return;
  }
  // Steps past either end stop at the first or last item: with 4 columns and item 2 selected, Up
  // gives -2 and so 0. With nothing selected, Right goes from -1 to 0.
  SetSelectedIndex(std::clamp(Target, 0, Count() - 1));
}

void TThumbnailGrid::enterEvent(QEnterEvent *Event) {
  // Moving the mouse into the grid gives it the focus (for the mouse wheel and the keys).
  setFocus();
  QAbstractScrollArea::enterEvent(Event);
}
