#pragma once
// TThumbnailView: the pictures of a folder as 36 x 36 thumbnails on a soft shadow, the
// selected one framed in orange (the gradient and texture browsers). A picture is decoded only
// when its thumbnail is drawn, and at most CacheSize decoded thumbnails are kept; the others
// are decoded again when they come back into view.

#include <QCache>
#include <QColor>
#include <QImage>
#include <QListWidget>

class TThumbnailView : public QListWidget {
public:
  static constexpr int CacheSize = 20;
  static constexpr int ThumbSize = 36;
  static constexpr int Border = 8;

  explicit TThumbnailView(QWidget *Parent = nullptr);

  // Lists the pictures (jpg, jpeg, png, bmp) of Folder by name, the file names as the items'
  // data (Qt::UserRole); an empty or missing folder gives an empty view.
  void Fill(const QString &Folder);
  // The colour behind the thumbnails, to blend the view into the skin.
  void SetBackground(const QColor &Color);
  QColor Background() const { return FBackground; }

  // The thumbnail of an item, from the cache or decoded and cached; null when the file cannot
  // be read.
  QImage Thumbnail(int Row);
  int CachedCount() const { return int(FCache.count()); }
  // Pictures decoded so far.
  int DecodeCount() const { return FDecodes; }

private:
  QCache<QString, QImage> FCache{CacheSize};
  QColor FBackground;
  int FDecodes = 0;
};
