/*
 * Shows the document's pages as a list of icons and turns drags, drops and keys over it into
 * callbacks. The model keeps its own row count, because Qt must be told of each change as it
 * happens; after pages come or go, SyncRowCount or Reset has to be called. Pictures are cached by
 * page index, not by page, so a reorder calls for Reset. The view changes no pages itself: whether
 * a drop is accepted and what it does is decided by the functions set on it.
 */
#include "app/pages/pagelist.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "platform/ui/screencursors.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include <limits>

QPixmap PagePlaceholder(int Width, int Height) {
  QPixmap pixmap(Width, Height);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setFamily(QStringLiteral("sans-serif"));
  font.setPointSize(24);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("?"));
  return pixmap;
}

// ---- Model -------------------------------------------------------------------------------

QPixmap TPageListModel::IconOf(const QImage &Thumbnail) {
  // A thumbnail of exactly the icon size is used as it is. Others are scaled to fit inside it with
  // their proportions kept: 320 x 110 becomes 160 x 55.
  if (Thumbnail.width() == PageIconWidth && Thumbnail.height() == PageIconHeight) return QPixmap::fromImage(Thumbnail);
  return QPixmap::fromImage(Thumbnail.scaled(PageIconWidth, PageIconHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

TPageListModel::TPageListModel(TdtpDocument &Document, QObject *Parent)
    : QAbstractListModel(Parent), FDocument(Document), FRows(Document.PageCount()),
      FPlaceholder(PagePlaceholder(PageIconWidth, PageIconHeight)) {}

// A list has no children, so any valid parent has 0 rows.
int TPageListModel::rowCount(const QModelIndex &Parent) const { return Parent.isValid() ? 0 : FRows; }

QVariant TPageListModel::data(const QModelIndex &Index, int Role) const {
  if (!Index.isValid() || Index.row() >= FRows) return {};
  // The document may already have fewer pages than the model has rows until SyncRowCount runs, so
  // a missing page gives an empty value.
  const TdtpPage *page = FDocument.Pages(Index.row());
  if (!page) return {};
  switch (Role) {
  case Qt::DisplayRole:
  case Qt::EditRole: return page->GetName();
  case Qt::DecorationRole: {
    const size_t i = size_t(Index.row());
    if (i < FPictures.size() && !FPictures[i].isNull()) return FPictures[i];
    // A page not updated since the list was filled shows the thumbnail it holds (the stored
    // one of a page not loaded yet).
    if (const QImage *thumb = page->Thumbnail(); thumb && !thumb->isNull()) {
      // The cache is mutable so that this const method can fill it; the picture is then scaled
      // once and not at every repaint.
      if (FPictures.size() <= i) FPictures.resize(i + 1);
      FPictures[i] = IconOf(*thumb);
      return FPictures[i];
    }
    // Not stored in the cache, so the next request looks for a thumbnail again.
    return FPlaceholder;
  }
  default: return {};
  }
}

bool TPageListModel::setData(const QModelIndex &Index, const QVariant &Value, int Role) {
  if (Role != Qt::EditRole || !Index.isValid()) return false;
  TdtpPage *page = FDocument.Pages(Index.row());
  if (!page) return false;
  // An unchanged name counts as accepted but records no undo step and does not call OnRenamed.
  if (page->GetName() == Value.toString()) return true;
  // One undo step, redone as one.
  page->RecordState(QStringLiteral("Name"));
  page->SetName(Value.toString());
  emit dataChanged(Index, Index, {Qt::DisplayRole, Qt::EditRole});
  if (OnRenamed) OnRenamed(Index.row(), Value.toString());
  return true;
}

Qt::ItemFlags TPageListModel::flags(const QModelIndex &Index) const {
  // The invalid index stands for the empty space around the icons, which must take drops too;
  // TargetRow then finds the nearest page.
  if (!Index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
         Qt::ItemIsDropEnabled;
}

QStringList TPageListModel::mimeTypes() const { return {QString::fromLatin1(PageMimeType)}; }

QMimeData *TPageListModel::mimeData(const QModelIndexList &Indexes) const {
  if (Indexes.isEmpty()) return nullptr;
  auto *data = new QMimeData;
  // Only the first index is carried, as decimal text: row 7 becomes "7".
  data->setData(QString::fromLatin1(PageMimeType), QByteArray::number(Indexes.first().row()));
  return data;
}

// Rows are added or removed at the end, wherever the page itself was inserted or deleted; the
// closing dataChanged makes the view read all rows again. Going from 3 rows to 5 pages inserts
// rows 3 to 4, and going back removes the same two. FRows must change between the begin and end
// calls.
void TPageListModel::SyncRowCount() {
  const int count = FDocument.PageCount();
  if (count > FRows) {
    beginInsertRows(QModelIndex(), FRows, count - 1);
    FRows = count;
    endInsertRows();
  } else if (count < FRows) {
    beginRemoveRows(QModelIndex(), count, FRows - 1);
    FRows = count;
    endRemoveRows();
  }
  if (FPictures.size() > size_t(count)) FPictures.resize(size_t(count));
  if (FRows > 0) emit dataChanged(index(0), index(FRows - 1));
}

void TPageListModel::UpdatePage(TdtpPage *Page) {
  if (!Page) return;
  const int i = Page->GetPageIndex();
  if (i < 0) return;
  if (FPictures.size() <= size_t(i)) FPictures.resize(size_t(i) + 1);
  const QImage *thumb = Page->GetThumbnail();
  // A null pixmap drops the old picture, and data() then falls back to the page's thumbnail or the
  // placeholder.
  FPictures[size_t(i)] = thumb && !thumb->isNull() ? IconOf(*thumb) : QPixmap();
  // A page that has no row yet keeps its picture in the cache without a signal, until SyncRowCount
  // adds the row.
  if (i < FRows) emit dataChanged(index(i), index(i), {Qt::DecorationRole});
}

void TPageListModel::Reset() {
  beginResetModel();
  FRows = FDocument.PageCount();
  // The pictures are held by index and would show under the wrong pages after a reorder.
  FPictures.clear();
  endResetModel();
}

// ---- View --------------------------------------------------------------------------------

TPageListView::TPageListView(QWidget *Parent) : QListView(Parent) {
  setObjectName(QStringLiteral("lvThumbs"));
  setViewMode(QListView::IconMode);
  setIconSize(QSize(PageIconWidth, PageIconHeight));
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  // Has to come after setMovement, which turns dragging off for a static list.
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DragDrop);
  // Drops come to the viewport, which a static movement had closed to them.
  viewport()->setAcceptDrops(true);
  setSpacing(4);
  setWordWrap(true);
}

// Off any icon, picks the smallest squared distance to an icon's centre: 30 across and 40 down
// gives 2500. The sums are 64-bit so that large offsets cannot overflow, and at equal distance the
// earlier row wins.
int TPageListView::TargetRow(QPoint Point) const {
  const QModelIndex at = indexAt(Point);
  if (at.isValid()) return at.row();
  QAbstractItemModel *m = model();
  if (!m) return -1;
  int best = -1;
  qint64 bestDistance = std::numeric_limits<qint64>::max();
  for (int row = 0; row < m->rowCount(); ++row) {
    const QPoint d = visualRect(m->index(row, 0)).center() - Point;
    const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
    if (distance < bestDistance) bestDistance = distance, best = row;
  }
  return best;
}

// Drags the current row only, even when several are selected. Unlike the base class it removes no
// rows after a move, so the drop handler alone changes the page order.
void TPageListView::startDrag(Qt::DropActions) {
  const QModelIndex current = currentIndex();
  if (!current.isValid() || !model()) return;
  auto *drag = new QDrag(this);
  auto *data = new QMimeData;
  WriteDragOf(*data, PageMimeType, *this, current.row());
  drag->setMimeData(data);
  drag->setDragCursor(ScreenCursor(101).pixmap(), Qt::CopyAction);
  drag->setDragCursor(ScreenCursor(102).pixmap(), Qt::MoveAction);
  drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void TPageListView::dragEnterEvent(QDragEnterEvent *Event) {
  if (OnAccepts && OnAccepts(Event->mimeData(), Event->source())) Event->acceptProposedAction();
  else Event->ignore();
}

void TPageListView::dragMoveEvent(QDragMoveEvent *Event) {
  if (OnAccepts && OnAccepts(Event->mimeData(), Event->source())) {
    // Ctrl turns the move into a copy. It is read at each mouse move, so the cursor follows the
    // key during the drag.
    Event->setDropAction(Event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
    Event->accept();
  } else {
    Event->ignore();
  }
}

void TPageListView::dropEvent(QDropEvent *Event) {
  // The position is in viewport coordinates, as TargetRow expects. A drop with no handler, or one
  // the handler refuses, is ignored.
  const bool taken =
      OnDrop && OnDrop(Event->mimeData(), Event->position().toPoint(), Event->modifiers(), Event->source());
  if (taken) {
    Event->setDropAction(Event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
    Event->accept();
  } else {
    Event->ignore();
  }
}

void TPageListView::keyPressEvent(QKeyEvent *Event) {
  // While a page name is being edited, Insert and Delete go to the base class, so that Delete
  // cannot remove the page. The same happens when no callback is set.
  if (state() != QAbstractItemView::EditingState) {
    if (Event->key() == Qt::Key_Insert && OnInsertKey) return OnInsertKey();
    if (Event->key() == Qt::Key_Delete && OnDeleteKey) return OnDeleteKey();
  }
  QListView::keyPressEvent(Event);
}

void TPageListView::focusOutEvent(QFocusEvent *Event) {
  // The base class handles the event first, so the callback runs when the view has already dealt
  // with losing the focus.
  QListView::focusOutEvent(Event);
  if (OnFocusOut) OnFocusOut();
}
