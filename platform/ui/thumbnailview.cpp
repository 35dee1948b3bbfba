/*
 * Shows the pictures of a folder as small framed images and puts off decoding until an item is
 * painted. Fill only lists the files and stores each path in its item; the delegate's paint then
 * asks Thumbnail for the row's image. Thumbnail uses the path as the cache key and decodes on a
 * miss. Painting therefore reads files and changes the cache, though paint itself is const.
 */
#include "platform/ui/thumbnailview.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturereader.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPainter>
#include <QStyledItemDelegate>

#include <memory>

namespace {

// Draws an item as its thumbnail: a soft shadow, the picture, and a 4-pixel orange frame
// round the selected one.
class TThumbnailDelegate : public QStyledItemDelegate {
public:
  explicit TThumbnailDelegate(TThumbnailView &View) : QStyledItemDelegate(&View), FView(View) {}

  // Every cell has the same size, 36 + 2 * 8 = 52 pixels a side, which is what setUniformItemSizes
  // relies on.
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
    const int Side = TThumbnailView::ThumbSize + 2 * TThumbnailView::Border;
    return {Side, Side};
  }

  void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override {
    const QRect Cell = Option.rect;
    const int S = TThumbnailView::ThumbSize;
    const QRect Box(Cell.center().x() - S / 2, Cell.center().y() - S / 2, S, S);
    Painter->save();
    // Three faint squares, shifted by 3, 2 and 1 pixels, overlap so that the shadow is darkest
    // next to the box; the white fill then covers the part under it.
    for (int i = 3; i >= 1; --i) Painter->fillRect(Box.translated(i, i), QColor(0, 0, 0, 30));
    const QImage Picture = FView.Thumbnail(Index.row());
    Painter->fillRect(Box, Qt::white);
    if (!Picture.isNull()) {
      const QSize Shown = Picture.size().scaled(Box.size(), Qt::KeepAspectRatio);
      // Centres the fitted picture: a 36 x 18 one has its centre at (17, 8) and a box at the
      // origin at (17, 17), so it moves down by 9.
      Painter->drawImage(QRect(QPoint(0, 0), Shown).translated(Box.center() - QRect(QPoint(0, 0), Shown).center()),
                         Picture);
    }
    if (Option.state & QStyle::State_Selected) {
      QPen Frame(QColor(0xFF, 0x80, 0x00), 4);
      Frame.setJoinStyle(Qt::MiterJoin);
      Painter->setPen(Frame);
      Painter->setBrush(Qt::NoBrush);
      Painter->drawRect(Box.adjusted(-2, -2, 2, 2));
    }
    Painter->restore();
  }

private:
  TThumbnailView &FView;
};

} // namespace

TThumbnailView::TThumbnailView(QWidget *Parent) : QListWidget(Parent) {
  setViewMode(QListView::IconMode);
  setIconSize(QSize(ThumbSize, ThumbSize));
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  // setItemDelegate takes no ownership; the delegate is freed as a child of the view.
  setItemDelegate(new TThumbnailDelegate(*this));
}

void TThumbnailView::Fill(const QString &Folder) {
  clear();
  // The cache goes by path, so without this a file changed on disk could still show its old
  // thumbnail after a refill.
  FCache.clear();
  // QDir takes an empty path as the current directory, whose pictures would otherwise be listed.
  if (Folder.isEmpty()) return;
  const QDir Dir(Folder);
  const QStringList Files =
      Dir.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"), QStringLiteral("*.bmp")},
                    QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QString &F : Files) {
    auto *Item = new QListWidgetItem(this);
    Item->setData(Qt::UserRole, Dir.filePath(F));
    Item->setToolTip(QFileInfo(F).completeBaseName());
  }
}

void TThumbnailView::SetBackground(const QColor &Color) {
  if (!Color.isValid() || Color == FBackground) return;
  FBackground = Color;
  QPalette P = palette();
  P.setColor(QPalette::Base, Color);
  setPalette(P);
}

QImage TThumbnailView::Thumbnail(int Row) {
  const QListWidgetItem *It = item(Row);
  if (!It) return {};
  const QString File = It->data(Qt::UserRole).toString();
  if (const QImage *Cached = FCache.object(File)) return *Cached;
  // Decoded by the program's own readers, at the smallest size they offer that still covers
  // the thumbnail; a picture that does not read gives an empty thumbnail.
  auto Picture = std::make_unique<QImage>();
  QFile Source(File);
  if (Source.open(QIODevice::ReadOnly)) {
    try {
      const std::unique_ptr<TPictureReader> Reader = TPictureReader::Open(&Source);
      const QSize Full(Reader->Info().Width, Reader->Info().Height);
      // A 400 x 100 picture gets 36 x 9; one of 4000 x 10 would come to 36 x 0, so each side is
      // kept at 1 or more.
      const QSize Target = Full.isValid() ? Full.scaled(ThumbSize, ThumbSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)) : QSize();
      TBitmap32 Bitmap;
      Reader->Read(Bitmap, Target.width(), Target.height());
      const QImage Decoded = Bitmap.AsQImage();
      *Picture = Target.isValid() ? Decoded.scaled(Target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : Decoded;
      // The cached thumbnail owns its pixels: scaled() to the size a picture already has hands
      // back the image over the bitmap, which goes at the end of the block.
      if (Picture->constBits() == Decoded.constBits()) *Picture = Picture->copy();
    } catch (const EPictureError &) {
    }
  }
  // Failed attempts count as well.
  ++FDecodes;
  const QImage Result = *Picture;
  // The cache owns the image from here and may delete it, so Result is taken first. An empty image
  // is stored too, which spares an unreadable file a new attempt at each repaint.
  FCache.insert(File, Picture.release());
  return Result;
}
