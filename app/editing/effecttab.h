#pragma once
// The Effect tab's own controls: the category box sComboEF1 (the subfolders of the program's
// "styles/"), the "Advanced" button sAdvanced1 and the tile view ImageEnMView2 with the
// pictures of the chosen category. The "objects" category also shows the objects the user
// saved. The effect panel of the focused shape sits below them.

#include <QListView>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QPushButton;
class QStandardItemModel;
class QVBoxLayout;
class QWidget;

// The names of the folders in Folder, sorted, without names that begin with ".".
QStringList ListSubfolders(const QString &Folder);

// The tiles of pictures: filled from folders, the current tile's file.
class TEffectTileView {
public:
  virtual ~TEffectTileView() = default;
  virtual void FillFromFolders(const QStringList &Folders) = 0;
  virtual void ClearTiles() = 0;
  // The file of the current tile; empty when none.
  virtual QString CurrentTile() const = 0;
  virtual int TileCount() const = 0;
};

// The tile view until the image library's thumbnail grid replaces it: a list view in icon mode.
// A left press selects the tile under the pointer; moving 5 pixels drags it as a thumbnail
// (index and file); a double-click hands the remembered tile to OnTileDoubleClick.
class TEffectTileList : public QListView, public TEffectTileView {
public:
  explicit TEffectTileList(QWidget *Parent = nullptr);
  void FillFromFolders(const QStringList &Folders) override;
  void ClearTiles() override;
  QString CurrentTile() const override;
  int TileCount() const override;

  // The tile last pressed or selected; -1 for none.
  int TileIndex() const { return FTileIndex; }
  std::function<void(int Index, const QString &File)> OnTileDoubleClick;

protected:
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
  void mouseDoubleClickEvent(QMouseEvent *Event) override;
  void enterEvent(QEnterEvent *Event) override;

private:
  QStandardItemModel *FModel;
  int FTileIndex = -1;
  QPoint FPressPoint;
  bool FPressed = false;
};

class TEffectTab {
public:
  // Builds the controls at the top of Tab's layout. StylesFolder is the program's "styles/";
  // ObjectsFolders (the program's "objects/", the settings folder's "objects/") hold the
  // objects of the "objects" category.
  TEffectTab(QWidget &Tab, const QString &StylesFolder, const QStringList &ObjectsFolders);

  QComboBox *sComboEF1 = nullptr;
  QPushButton *sAdvanced1 = nullptr;
  TEffectTileList *ImageEnMView2 = nullptr;

  // The tab became active: the categories again, the remembered one selected (the first when
  // there was none), then the tiles of that category.
  void Activate(bool HasSelection);
  // The tiles of the chosen category.
  void sComboEF1Change();
  // Shows or hides the category box with the tiles.
  void ToggleTiles();
  bool TilesShowing() const;
  QString Category() const;

private:
  QString FStylesFolder;
  QStringList FObjectsFolders;
};
