/*
 * Runs the category box and the picture tiles of the Effect tab. Activate rebuilds the categories
 * from the folders on disk and then calls sComboEF1Change, which a new choice in the box also
 * triggers; that turns the category into folders and has the tile list load them. Each tile
 * carries its file's full path under Qt::UserRole, and dragging and double-clicking read it from
 * there. FTileIndex follows the current tile and is -1 when there is none.
 */
#include "app/editing/effecttab.h"

#include "library/thumbnailgrid.h"

#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QEnterEvent>
#include <QIcon>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>

#include <algorithm>

namespace {

const QString ObjectsCategory = QStringLiteral("objects");
const QStringList PictureFilters = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png")};

} // namespace

QStringList ListSubfolders(const QString &Folder) {
  QStringList names;
  // QDir::Hidden also lists folders that carry a hidden attribute; names with a leading dot are
  // dropped afterwards.
  for (const QString &name : QDir(Folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
    if (!name.startsWith(QLatin1Char('.'))) names << name;
  return names;
}

TEffectTileList::TEffectTileList(QWidget *Parent) : QListView(Parent), FModel(new QStandardItemModel(this)) {
  setObjectName(QStringLiteral("ImageEnMView2"));
  setViewMode(QListView::IconMode);
  setIconSize(QSize(80, 80));
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  // Drags start here after 5 pixels, not after the desktop's distance.
  setDragEnabled(false);
  setModel(FModel);
  // Keyboard moves and selections made in code reach FTileIndex through this signal, as no mouse
  // handler sees them.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex &Index) { FTileIndex = Index.isValid() ? Index.row() : -1; });
}

void TEffectTileList::mousePressEvent(QMouseEvent *Event) {
  QListView::mousePressEvent(Event);
  // Cleared first, so that a press with another button or beside the tiles cannot start a drag;
  // only the end of this method arms it.
  FPressed = false;
  if (Event->button() != Qt::LeftButton) return;
  const QModelIndex at = indexAt(Event->position().toPoint());
  if (!at.isValid()) return;
  setCurrentIndex(at);
  FTileIndex = at.row();
  FPressPoint = Event->position().toPoint();
  FPressed = true;
}

void TEffectTileList::mouseMoveEvent(QMouseEvent *Event) {
  // The distance is the sum of both directions: 3 pixels across and 2 down make 5 and start the
  // drag, 2 and 2 do not.
  if (!FPressed || !(Event->buttons() & Qt::LeftButton) ||
      (Event->position().toPoint() - FPressPoint).manhattanLength() < 5)
    return QListView::mouseMoveEvent(Event);
  // Disarmed before the drag, so one press starts one drag at most.
  FPressed = false;
  const QString file = CurrentTile();
  if (file.isEmpty()) return;
  auto *drag = new QDrag(this);
  auto *data = new QMimeData;
  WriteThumbnailDrag(*data, FTileIndex, file);
  drag->setMimeData(data);
  // The view does not repaint while its tile is dragged.
  setUpdatesEnabled(false);
  // This returns only when the drag has ended, so painting must be switched on again after it,
  // whatever the outcome.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
  setUpdatesEnabled(true);
}

void TEffectTileList::mouseDoubleClickEvent(QMouseEvent *Event) {
  QListView::mouseDoubleClickEvent(Event);
  FPressed = false;
  // The index is checked against the present count before the model is asked for the path, and an
  // unset handler is passed over.
  if (FTileIndex >= 0 && FTileIndex < TileCount() && OnTileDoubleClick)
    OnTileDoubleClick(FTileIndex, FModel->index(FTileIndex, 0).data(Qt::UserRole).toString());
}

void TEffectTileList::enterEvent(QEnterEvent *Event) {
  QListView::enterEvent(Event);
  // Focus follows the pointer, so keys reach the tiles without a click first.
  setFocus();
}

void TEffectTileList::FillFromFolders(const QStringList &Folders) {
  setUpdatesEnabled(false);
  ClearTiles();
  for (const QString &folder : Folders) {
    const QDir dir(folder);
    for (const QFileInfo &file : dir.entryInfoList(PictureFilters, QDir::Files, QDir::Name)) {
      QImageReader reader(file.absoluteFilePath());
      // Both sides become 80 whatever the picture's proportions. A file that cannot be decoded
      // still gets its tile, with an empty icon and its name.
      reader.setScaledSize(QSize(80, 80));
      auto *item = new QStandardItem(QIcon(QPixmap::fromImage(reader.read())), file.completeBaseName());
      item->setData(file.absoluteFilePath(), Qt::UserRole);
      item->setEditable(false);
      FModel->appendRow(item);
    }
  }
  // Selecting the first tile also sets FTileIndex to 0, through the currentChanged connection.
  if (FModel->rowCount() > 0) setCurrentIndex(FModel->index(0, 0));
  setUpdatesEnabled(true);
}

void TEffectTileList::ClearTiles() {
  FModel->clear();
  // Resetting the model does not emit currentChanged, so the remembered index has to be cleared by
  // hand.
  FTileIndex = -1;
}

QString TEffectTileList::CurrentTile() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.data(Qt::UserRole).toString() : QString();
}

int TEffectTileList::TileCount() const { return FModel->rowCount(); }

TEffectTab::TEffectTab(QWidget &Tab, const QString &StylesFolder, const QStringList &ObjectsFolders)
    : FStylesFolder(StylesFolder), FObjectsFolders(ObjectsFolders) {
  auto *row = new QWidget(&Tab);
  auto *rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  sComboEF1 = new QComboBox(row);
  sComboEF1->setObjectName(QStringLiteral("sComboEF1"));
  sAdvanced1 = new QPushButton(QStringLiteral("Advanced"), row);
  sAdvanced1->setObjectName(QStringLiteral("sAdvanced1"));
  rowLayout->addWidget(sComboEF1, 1);
  rowLayout->addWidget(sAdvanced1);
  ImageEnMView2 = new TEffectTileList(&Tab);
  ImageEnMView2->setMinimumHeight(160);
  if (auto *layout = qobject_cast<QBoxLayout *>(Tab.layout())) {
    // Positions 0 and 1 put the row and the tiles above whatever the layout holds already.
    layout->insertWidget(0, row);
    layout->insertWidget(1, ImageEnMView2);
  }
  QObject::connect(sComboEF1, &QComboBox::currentTextChanged, ImageEnMView2, [this] { sComboEF1Change(); });
}

void TEffectTab::Activate(bool HasSelection) {
  const QString remembered = sComboEF1->currentText();
  QStringList categories = ListSubfolders(FStylesFolder);
  // The entry is added once: not when "styles/" has a folder of that name, and only if at least
  // one objects folder exists.
  if (!categories.contains(ObjectsCategory) &&
      std::any_of(FObjectsFolders.cbegin(), FObjectsFolders.cend(), [](const QString &F) { return QDir(F).exists(); }))
    categories << ObjectsCategory;
  {
    // Clearing and refilling the box would otherwise emit currentTextChanged and load the tiles
    // for passing values; the call at the end loads them once.
    const QSignalBlocker block(sComboEF1);
    sComboEF1->clear();
    sComboEF1->addItems(categories);
    const int i = sComboEF1->findText(remembered);
    sComboEF1->setCurrentIndex(remembered.isEmpty() || i < 0 ? 0 : i);
  }
  sAdvanced1->setVisible(HasSelection);
  sComboEF1Change();
}

QString TEffectTab::Category() const { return sComboEF1->currentText(); }

void TEffectTab::sComboEF1Change() {
  const QString category = Category();
  QStringList folders;
  // The path is joined without a separator, so FStylesFolder must end in a slash. For "objects"
  // the styles folder's pictures come first, then those of each existing objects folder.
  if (!category.isEmpty() && QDir(FStylesFolder + category).exists()) folders << FStylesFolder + category;
  if (category == ObjectsCategory)
    for (const QString &folder : FObjectsFolders)
      if (QDir(folder).exists()) folders << folder;
  // With no folder to read, the present tiles stay.
  if (folders.isEmpty()) return;
  ImageEnMView2->FillFromFolders(folders);
}

void TEffectTab::ToggleTiles() {
  const bool show = !TilesShowing();
  sComboEF1->setVisible(show);
  ImageEnMView2->setVisible(show);
}

// isHidden reports the box's own state, so the answer also holds while the whole tab is out of
// sight; isVisible would then say false.
bool TEffectTab::TilesShowing() const { return !sComboEF1->isHidden(); }
