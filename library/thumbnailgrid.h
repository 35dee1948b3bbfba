#pragma once
// TThumbnailGrid: a scrolling grid of picture thumbnails with a text above (the usage count)
// and below (the file name) each one. An entry shows a picture given to it, or encoded bytes
// given to it (a stored thumbnail), or else the file of its path, which five loader threads
// read (the EXIF thumbnail first, else a reduced read) for the entries on screen; the 50
// pictures read last are kept. The browser, the effect tiles and the template browser use it.
//
// Events: OnImageSelect (the selection changed, also by the keyboard), OnDblClick,
// OnKeyDown (before the grid's own keys; return true to swallow the key), OnVisibleRange
// (the entries on screen changed), OnStartDrag (a drag is about to begin, after the pointer
// moved 5 pixels with the left button down) and OnEndDrag (it ended, dropped or cancelled).
// A drag carries ThumbnailMimeType ("<index>\n<path>" in UTF-8) and the file as text/uri-list.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QThreadPool;

inline constexpr const char *ThumbnailMimeType = "application/x-orvatia-thumbnail";

struct TThumbnailItem {
  QString Path;       // the info text: the file (may be empty when Picture or Image is given)
  QString BottomText; // shown below
  QString TopText;    // shown above
  QByteArray Image;   // encoded picture (PNG, JPEG) shown instead of reading Path
  QImage Picture;     // a picture shown as it is
};

// The index and path a drag of the grid carries; false when the data holds none.
bool ReadThumbnailDrag(const class QMimeData *Data, int &Index, QString &Path);
// Puts a thumbnail's index and path into Data as ThumbnailMimeType.
void WriteThumbnailDrag(class QMimeData &Data, int Index, const QString &Path);

class TThumbnailGrid : public QAbstractScrollArea {
public:
  explicit TThumbnailGrid(QWidget *Parent = nullptr);
  ~TThumbnailGrid() override;

  void Clear();
  int Count() const { return int(FItems.size()); }
  // Appends and returns the index.
  int Append(const TThumbnailItem &Item);
  // Replaces the entries by one per path (bottom text = file name, top text "0").
  void SetPaths(const QStringList &Paths);
  const TThumbnailItem &Item(int Index) const { return FItems[size_t(Index)].Item; }
  void SetImage(int Index, const QByteArray &Encoded);
  void SetPicture(int Index, const QImage &Picture);
  void SetTopText(int Index, const QString &Text);
  void SetBottomText(int Index, const QString &Text);
  // The picture shown now (null while it is still being read).
  QImage Shown(int Index) const;
  // The entry's file was read and gives no picture: it shows as a crossed box with
  // UnreadableText.
  bool Unreadable(int Index) const { return Index >= 0 && Index < Count() && FItems[size_t(Index)].Failed; }
  QString UnreadableText = QStringLiteral("Unreadable");

  // Thumbnail size (without borders) and the border around each one.
  void SetThumbnailSize(int Width, int Height);
  QSize ThumbnailSize() const { return FThumb; }
  void SetTextsVisible(bool On);
  bool TextsVisible() const { return FTexts; }
  // The frame round each thumbnail's box; black at first.
  void SetBorderColor(const QColor &Value);
  QColor BorderColor() const { return FBorderColor; }

  int SelectedIndex() const { return FSelected; }
  void SetSelectedIndex(int Index);
  int IndexAt(const QPoint &ViewportPoint) const;
  QRect CellRect(int Index) const; // in viewport coordinates
  void ScrollTo(int Index);
  // First and last index on screen; Last < First when none.
  std::pair<int, int> VisibleRange() const;

  // While the update lock is above zero nothing repaints; the last unlock repaints.
  void LockUpdate();
  void UnlockUpdate();
  int UpdateLock() const { return FLock; }

  // Pictures read by the loaders that are kept (50) and the loader threads (5).
  static constexpr int CacheSize = 50;
  static constexpr int LoaderCount = 5;
  // Entries whose file is being read or waits to be read (for tests).
  int LoadsPending() const { return int(FLoading.size()); }

  std::function<void(int Index)> OnImageSelect;
  std::function<void(int Index)> OnDblClick;
  std::function<bool(class QKeyEvent *Event)> OnKeyDown;
  std::function<void(int First, int Last)> OnVisibleRange;
  std::function<void(int Index)> OnStartDrag;
  std::function<void()> OnEndDrag;

protected:
  void paintEvent(QPaintEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;
  void scrollContentsBy(int Dx, int Dy) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void mouseDoubleClickEvent(QMouseEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;
  void enterEvent(QEnterEvent *Event) override;

private:
  struct TEntry {
    TThumbnailItem Item;
    QImage Decoded; // from Item.Image or Item.Picture
    bool Failed = false;
  };
  int Columns() const;
  QSize CellSize() const;
  void UpdateScrollBars();
  void Invalidate();
  void RequestVisible();
  void Loaded(int Generation, int Index, const QImage &Picture);
  void StartDrag();
  void ReportVisible();

  std::vector<TEntry> FItems;
  QSize FThumb{60, 60};
  int FBorder = 8;
  QColor FBorderColor{Qt::black};
  bool FTexts = true;
  int FSelected = -1;
  int FLock = 0;
  int FGeneration = 0;
  // Pictures read from files, most recent last.
  QHash<int, QImage> FCache;
  QList<int> FCacheOrder;
  QHash<int, bool> FLoading;
  std::unique_ptr<QThreadPool> FPool;
  QPoint FPressPos;
  int FPressIndex = -1;
  std::pair<int, int> FLastVisible{0, -1};
};
