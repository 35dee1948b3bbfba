#pragma once
// The page list lvThumbs: a model with one row per page of the document (its name to show and
// edit, its thumbnail as decoration) and an icon view over it that drags pages with a MIME
// type of its own and hands drops and keys to the main window through callbacks.

#include "app/editing/dragmarks.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>

#include <functional>
#include <vector>

class QMimeData;
class TdtpDocument;
class TdtpPage;

// The size of a page's picture in the list.
inline constexpr int PageIconWidth = 160, PageIconHeight = 110;

// The picture of a page whose thumbnail is not made yet: a black "?" in the default sans-serif
// at 24 points, centred.
QPixmap PagePlaceholder(int Width, int Height);

class TPageListModel : public QAbstractListModel {
public:
  explicit TPageListModel(TdtpDocument &Document, QObject *Parent = nullptr);

  int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
  // A new name for the page (lvThumbsEdited), one undo step; OnRenamed follows.
  bool setData(const QModelIndex &Index, const QVariant &Value, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex &Index) const override;
  QStringList mimeTypes() const override;
  QMimeData *mimeData(const QModelIndexList &Indexes) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

  // The rows brought to the page count (DocumentPageChanged step 2).
  void SyncRowCount();
  // The page's picture taken again from its thumbnail (step 1); nothing for nil.
  void UpdatePage(TdtpPage *Page);
  // Every row again: after a reorder, undo or a new project.
  void Reset();

  std::function<void(int Index, const QString &Name)> OnRenamed;

private:
  TdtpDocument &FDocument;
  int FRows = 0;
  static QPixmap IconOf(const QImage &Thumbnail);
  // By page index, filled by UpdatePage and by data() from the thumbnail a page holds; a null
  // pixmap shows the placeholder.
  mutable std::vector<QPixmap> FPictures;
  QPixmap FPlaceholder;
};

class TPageListView : public QListView {
public:
  explicit TPageListView(QWidget *Parent = nullptr);

  // A drop at a point (view coordinates) with its data, modifiers and source; true when taken.
  std::function<bool(const QMimeData *Data, QPoint Point, Qt::KeyboardModifiers Modifiers, QObject *Source)> OnDrop;
  // Whether such a drag is accepted over the list.
  std::function<bool(const QMimeData *Data, QObject *Source)> OnAccepts;
  // Insert and Delete.
  std::function<void()> OnInsertKey, OnDeleteKey;
  std::function<void()> OnFocusOut;

  // The row at Point, else the row whose visual centre is nearest; -1 without rows.
  int TargetRow(QPoint Point) const;

protected:
  void startDrag(Qt::DropActions Actions) override;
  void dragEnterEvent(QDragEnterEvent *Event) override;
  void dragMoveEvent(QDragMoveEvent *Event) override;
  void dropEvent(QDropEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;
  void focusOutEvent(QFocusEvent *Event) override;
};
