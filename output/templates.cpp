/*
 * Lets the user pick a project, texture or object from folders of files, with the mode string
 * deciding the folder, the view and the results. The folder list on the left drives everything: a
 * selection leads to FillThumbnails, which sets the current folder, remembers its name and fills
 * either the icon grid or the tiles. A click on an entry writes the chosen paths into the shared
 * TTemplateState and accepts the dialog; the caller reads them back through Result. FShown holds
 * back refills until FormShow has set up the folder model.
 */
#include "output/templates.h"

#include "output/animatedpicture.h"
#include "output/projectpreview.h"
#include "output/templatetiles.h"
#include "platform/core/folders.h"
#include "platform/lang/langmanager.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The item data role under which a grid entry keeps its absolute path; the visible text is just
// the file name.
constexpr int PathRole = Qt::UserRole + 1;

// Folders relative to the program folder, with their closing slash because names are appended
// directly. Other modes give an empty string, which leaves the program folder itself.
QString SubFolder(const QString &Mode) {
  if (Mode == u"creatornew") return QStringLiteral("newblank/");
  if (Mode == u"nowy") return QStringLiteral("new/");
  if (Mode == u"textury") return QStringLiteral("textures/");
  if (Mode == u"style") return QStringLiteral("objects/");
  return QString();
}

} // namespace

bool TfrmTemplates::IsGridMode(const QString &Mode) {
  return Mode == u"loadnew" || Mode == u"creator" || Mode == u"creatornew";
}

// Besides requiring http or https and a host, this refuses an address that carries a user name or
// password.
QString TfrmTemplates::TemplatesLink(const QString &Url) {
  const QUrl url(Url.trimmed(), QUrl::StrictMode);
  return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty() && url.userInfo().isEmpty()
             ? url.toString(QUrl::FullyEncoded)
             : QString();
}

// ChooseItem fills ProjectResult in the texture and object modes too, so the mode decides which
// field counts. A path whose file does not exist is answered with an empty string, the same as no
// choice.
QString TfrmTemplates::Result(const TTemplateState &State, const QString &Mode) {
  const QString &file = Mode == u"textury" ? State.TextureResult : Mode == u"style" ? State.ObjectResult : State.ProjectResult;
  return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

TfrmTemplates::TfrmTemplates(TTemplatesHost &Host, TTemplateState &State, const QString &Mode, QWidget *Parent)
    : QDialog(Parent), FHost(Host), FState(State), FMode(Mode) {
  setObjectName(QStringLiteral("frmTemplates"));
  setWindowTitle(QStringLiteral("Orvatia 2016"));
  resize(Mode == u"nowy" ? 812 : 900, 560);
  // The state outlives the dialog, so old results are cleared first; otherwise closing without a
  // choice would hand back the previous one.
  FState.ProjectResult.clear();
  FState.TextureResult.clear();
  FState.ObjectResult.clear();

  auto *layout = new QHBoxLayout(this);
  auto *left = new QVBoxLayout;
  lsf = new QListView(this);
  lsf->setObjectName(QStringLiteral("lsf"));
  lsf->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lsf->setFixedWidth(140);
  FFolders = new QFileSystemModel(this);
  FFolders->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
  FFolders->setReadOnly(true);
  lsf->setModel(FFolders);
  left->addWidget(lsf);
  sWebLabel1 = new QLabel(this);
  sWebLabel1->setObjectName(QStringLiteral("sWebLabel1"));
  sWebLabel1->setWordWrap(true);
  left->addWidget(sWebLabel1);
  // The caption names the constant's text and links to it when it is a web address.
  const QString templateText = FHost.Translate(QStringLiteral("template"));
  const QString url = TemplatesLink(FHost.TemplatesUrl());
  const QString caption = FHost.TemplatesCaption() + QStringLiteral(": ") + (templateText.isEmpty() ? url : templateText);
  if (url.isEmpty()) {
    // Plain text keeps a translated caption from being read as markup; the branch with a link
    // escapes it for the same reason.
    sWebLabel1->setTextFormat(Qt::PlainText);
    sWebLabel1->setText(caption);
  } else {
    sWebLabel1->setTextFormat(Qt::RichText);
    sWebLabel1->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), caption.toHtmlEscaped()));
    // The label does not open the link itself; the click goes through the host's OpenUrl.
    sWebLabel1->setOpenExternalLinks(false);
    connect(sWebLabel1, &QLabel::linkActivated, this, [this, url] { FHost.OpenUrl(url); });
  }
  Animate1 = new TAnimatedPicture(this);
  left->addWidget(Animate1, 0, Qt::AlignHCenter);
  layout->addLayout(left);

  auto *right = new QVBoxLayout;
  LabelDir = new QLabel(this);
  LabelDir->setObjectName(QStringLiteral("LabelDir"));
  right->addWidget(LabelDir);
  ImageEnMView1 = new QListWidget(this);
  ImageEnMView1->setObjectName(QStringLiteral("ImageEnMView1"));
  ImageEnMView1->setViewMode(QListView::IconMode);
  ImageEnMView1->setResizeMode(QListView::Adjust);
  ImageEnMView1->setMovement(QListView::Static);
  ImageEnMView1->setSpacing(5);
  ImageEnMView1->setContextMenuPolicy(Qt::CustomContextMenu);
  {
    // The grid sits on the skin's background; its texts take the skin's text colour.
    QPalette palette = ImageEnMView1->palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window}) palette.setColor(role, FHost.SkinBackgroundColor());
    palette.setColor(QPalette::Text, FHost.SkinTextColor());
    ImageEnMView1->setPalette(palette);
  }
  right->addWidget(ImageEnMView1);
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  FTileHost = new QWidget;
  // The scroll area takes ownership of the tile host, which is why it was created without a
  // parent.
  ScrollBox1->setWidget(FTileHost);
  // PlaceTiles sets the host's size itself; a resizable widget would be stretched by the scroll
  // area instead.
  ScrollBox1->setWidgetResizable(false);
  right->addWidget(ScrollBox1);

  auto *bottom = new QHBoxLayout;
  stbthumb1 = new QSlider(Qt::Horizontal, this);
  stbthumb1->setObjectName(QStringLiteral("stbthumb1"));
  stbthumb1->setRange(0, 180);
  stbthumb1->setSingleStep(10);
  stbthumb1->setPageStep(10);
  stbthumb1->setValue(80);
  str1 = new QSlider(Qt::Horizontal, this);
  str1->setObjectName(QStringLiteral("str1"));
  str1->setRange(1, 2);
  str1->setValue(1);
  str1->setMaximumWidth(60);
  lsb1 = new QPushButton(QStringLiteral("Load from file..."), this);
  lsb1->setObjectName(QStringLiteral("lsb1"));
  auto *closeButton = new QPushButton(QStringLiteral("Close"), this);
  closeButton->setObjectName(QStringLiteral("sButton1"));
  bottom->addWidget(stbthumb1);
  bottom->addWidget(str1);
  bottom->addStretch();
  bottom->addWidget(lsb1);
  bottom->addWidget(closeButton);
  right->addLayout(bottom);
  layout->addLayout(right, 1);

  popclick = new QMenu(this);
  popclick->setObjectName(QStringLiteral("popclick"));
  popclick->addAction(QStringLiteral("Delete file"), this, [this] { Deletefile1Click(); });

  // The slider got its value before the signal was connected, so the handler is called once by
  // hand: position 80 gives icons of 160 pixels.
  stbthumb1Change(stbthumb1->value());
  connect(stbthumb1, &QSlider::valueChanged, this, [this](int V) { stbthumb1Change(V); });
  connect(str1, &QSlider::valueChanged, this, [this](int V) { str1Change(V); });
  connect(lsb1, &QPushButton::clicked, this, [this] { lsb1Click(); });
  connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
  connect(ImageEnMView1, &QListWidget::itemClicked, this, [this](QListWidgetItem *Item) { GridChoose(ImageEnMView1->row(Item)); });
  connect(ImageEnMView1, &QListWidget::customContextMenuRequested, this, [this](const QPoint &At) {
    if (QListWidgetItem *item = ImageEnMView1->itemAt(At)) {
      // Deletefile1Click works on the current item, so the entry under the mouse has to become
      // current before the menu opens.
      ImageEnMView1->setCurrentItem(item);
      popclick->popup(ImageEnMView1->viewport()->mapToGlobal(At));
    }
  });
  // The selection, not the current item: a click moves the current item before it selects.
  connect(lsf->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // Selection changes made before FormShow, or by SelectFolder while it clears the flag, do not
    // fill the view from here.
    if (FShown) FillThumbnails();
  });
  // The file system model reads folders in the background, so this arrives later. It acts when the
  // folder read is the root, a name is remembered and nothing is selected, and so leaves a choice
  // already made alone.
  connect(FFolders, &QFileSystemModel::directoryLoaded, this, [this](const QString &Path) {
    if (QDir(Path) == QDir(RootFolder()) && !FState.Remembered[size_t(Family())].isEmpty() && SelectedFolderName().isEmpty())
      SelectFolder(FState.Remembered[size_t(Family())]);
  });
}

TfrmTemplates::~TfrmTemplates() = default;

QString TfrmTemplates::RootFolder() const {
  return IsGridMode(FMode) && FMode != u"creatornew" ? FHost.ProjectsFolder() : FHost.ProgramFolder() + SubFolder(FMode);
}

// The index into FState.Remembered. "nowy" and "creatornew" share slot 1 although their roots
// differ, so a name remembered by one may not exist under the other; SelectFolder then returns
// false.
int TfrmTemplates::Family() const {
  if (FMode == u"nowy" || FMode == u"creatornew") return 1;
  if (FMode == u"textury") return 2;
  if (FMode == u"style") return 3;
  return 0;
}

void TfrmTemplates::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  if (!Event->spontaneous()) FormShow();
}

void TfrmTemplates::resizeEvent(QResizeEvent *Event) {
  QDialog::resizeEvent(Event);
  // Tiles are laid out by hand for the viewport's width and must be placed again; the icon grid
  // rearranges itself through its Adjust mode.
  if (FShown && !IsGridMode(FMode)) PlaceTiles();
}

void TfrmTemplates::FormShow() {
  QPalette palette = lsf->palette();
  palette.setColor(QPalette::Text, FHost.SkinTextColor());
  lsf->setPalette(palette);
  const bool grid = IsGridMode(FMode);
  lsb1->setVisible(grid);
  stbthumb1->setVisible(grid);
  str1->setVisible(!grid);
  ImageEnMView1->setVisible(grid);
  ScrollBox1->setVisible(!grid);
  const QString root = RootFolder();
  // The list can show the root's content once the model knows the path, so this comes before the
  // root index is set and before SelectFolder compares parents with it.
  FFolders->setRootPath(root);
  lsf->setRootIndex(FFolders->index(root));
  FFolders->sort(0);
  FShown = true;
  // SelectFolder fills the view itself when it succeeds; the call here covers an empty or unknown
  // name by showing what is selected, or else the root.
  if (!SelectFolder(FState.Remembered[size_t(Family())])) FillThumbnails();
}

// An empty name stands for the root folder, both when nothing is selected and when more than one
// folder is.
QString TfrmTemplates::SelectedFolderName() const {
  const QModelIndexList selected = lsf->selectionModel()->selectedIndexes();
  return selected.size() == 1 ? FFolders->fileName(selected.first()) : QString();
}

bool TfrmTemplates::SelectFolder(const QString &Name) {
  if (Name.isEmpty()) return false;
  const QModelIndex index = FFolders->index(RootFolder() + Name);
  // The parent check accepts direct children of the root alone, so a remembered value such as
  // "a/b" is refused.
  if (!index.isValid() || index.parent() != lsf->rootIndex()) return false;
  const bool shown = FShown;
  // Silences the selection handler while the index changes. The view is then filled once below,
  // also when the folder was already selected and no signal would come. The old flag value is put
  // back, not simply true.
  FShown = false;
  lsf->setCurrentIndex(index);
  FShown = shown;
  FillThumbnails();
  return true;
}

// With the root "work/" and "cards" selected, the current folder becomes "work/cards/"; without a
// selection it is "work/". FillGrid, FillTiles and ChooseItem build on this path and need its
// closing slash. An empty selection also overwrites the remembered name.
void TfrmTemplates::FillThumbnails() {
  const QString base = IncludeTrailingPathDelimiter(RootFolder());
  const QString sub = SelectedFolderName();
  FCurrentFolder = sub.isEmpty() ? base : base + sub + QLatin1Char('/');
  FState.Remembered[size_t(Family())] = sub;
  if (IsGridMode(FMode)) FillGrid();
  else FillTiles();
}

void TfrmTemplates::FillGrid() {
  LabelDir->setText(FCurrentFolder);
  // Held back so that the list is not repainted for every project while thumbs are read and
  // decoded.
  ImageEnMView1->setUpdatesEnabled(false);
  ImageEnMView1->clear();
  const QString noImage = FHost.NoImageFile();
  const QFileInfoList files = QDir(FCurrentFolder).entryInfoList({QStringLiteral("*.ovp")}, QDir::Files, QDir::Name);
  for (const QFileInfo &file : files) {
    QByteArray thumb = ReadProjectThumb(file.absoluteFilePath());
    QImage picture = DecodePreviewPicture(thumb, QSize(120, 120));
    // A project without a usable thumb still gets an entry, with the substitute picture or, if
    // that fails as well, without an icon.
    if (picture.isNull()) picture = LoadPreviewPicture(noImage, QSize(120, 120));
    auto *item = new QListWidgetItem(file.fileName(), ImageEnMView1);
    item->setData(PathRole, file.absoluteFilePath());
    item->setToolTip(file.absoluteFilePath());
    if (!picture.isNull()) item->setIcon(QPixmap::fromImage(picture));
  }
  ImageEnMView1->setUpdatesEnabled(true);
  // Making the first row current does not emit itemClicked, so it chooses nothing and does not
  // close the dialog.
  if (ImageEnMView1->count() > 0) ImageEnMView1->setCurrentRow(0);
  ImageEnMView1->setFocus();
}

// Unlike the grid, this lists the .jpg files and derives the project's name from each. FTiles and
// FCaptions grow together: index i means the same entry in both, and PlaceTiles and ChooseItem
// depend on that.
void TfrmTemplates::FillTiles() {
  // The old widgets are children of FTileHost and would stay visible there if just the vectors
  // were cleared.
  for (tbi_thumb *tile : FTiles) delete tile;
  for (QLabel *caption : FCaptions) delete caption;
  FTiles.clear();
  FCaptions.clear();
  const QString noImage = FHost.NoImageFile();
  const QFileInfoList files = QDir(FCurrentFolder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
  for (const QFileInfo &file : files) {
    const int i = int(FTiles.size());
    const QString project = FCurrentFolder + file.completeBaseName() + QStringLiteral(".ovp");
    auto *tile = new tbi_thumb(FTileHost);
    tile->setObjectName(QStringLiteral("at%1").arg(i));
    tile->SetImage(ProjectPreview(project, noImage, QSize(150, 100)));
    // The index is captured by value; it fits until the next fill, which deletes this tile along
    // with its handler.
    tile->OnClick = [this, i] { ChooseItem(i); };
    auto *caption = new QLabel(file.completeBaseName(), FTileHost);
    caption->setObjectName(QStringLiteral("al%1").arg(i));
    caption->setAlignment(Qt::AlignCenter);
    caption->setFixedWidth(150);
    FTiles.push_back(tile);
    FCaptions.push_back(caption);
  }
  PlaceTiles();
}

void TfrmTemplates::PlaceTiles() {
  std::vector<QSize> sizes;
  sizes.reserve(FTiles.size());
  for (const tbi_thumb *tile : FTiles) sizes.push_back(tile->Image().size());
  const std::vector<TTilePlace> places = LayoutTiles(sizes, ScrollBox1->viewport()->width(), FZoom);
  QRect bounds;
  for (size_t i = 0; i < places.size(); ++i) {
    FTiles[i]->setGeometry(places[i].Tile);
    FTiles[i]->show();
    FCaptions[i]->move(places[i].Caption);
    // Captions are shown at zoom 1 alone, and below they count towards the host's size in that
    // case only.
    FCaptions[i]->setVisible(FZoom == 1);
    bounds |= places[i].Tile;
    if (FZoom == 1) bounds |= FCaptions[i]->geometry();
  }
  // right() and bottom() name the last pixel, not the one after it: a tile covering x from 0 to
  // 149 gives a width of 154. Without tiles the empty rectangle ends at -1, which gives 4 by 4.
  FTileHost->resize(std::max(bounds.right() + 5, 1), std::max(bounds.bottom() + 5, 1));
}

void TfrmTemplates::str1Change(int Zoom) {
  FZoom = Zoom == 2 ? 2 : 1;
  PlaceTiles();
  ScrollBox1->ensureVisible(0, 0);
}

void TfrmTemplates::stbthumb1Change(int Position) {
  // The slider works backwards: position 0 gives 240 pixels and 180 gives 60.
  const int side = 240 - std::clamp(Position, 0, 180);
  ImageEnMView1->setIconSize(QSize(side, side));
}

void TfrmTemplates::FinishWith(const std::function<void()> &SetResults) {
  // The results are written before accept() so that they are in place when code waiting for the
  // dialog goes on.
  SetResults();
  accept();
}

// The path is rebuilt from the caption, which holds the base name without extension. In texture
// mode "stone" gives "stone.ovp" and "stone.jpg"; in object mode the second path ends in ".qbw".
// An index outside the list is ignored.
void TfrmTemplates::ChooseItem(int Index) {
  if (Index < 0 || size_t(Index) >= FCaptions.size()) return;
  const QString name = FCurrentFolder + FCaptions[size_t(Index)]->text();
  FinishWith([this, name] {
    FState.ProjectResult = name + QStringLiteral(".ovp");
    if (FMode == u"textury") FState.TextureResult = name + QStringLiteral(".jpg");
    if (FMode == u"style") FState.ObjectResult = name + QStringLiteral(".qbw");
  });
}

void TfrmTemplates::GridChoose(int Row) {
  const QListWidgetItem *item = ImageEnMView1->item(Row);
  if (!item) return;
  const QString file = item->data(PathRole).toString();
  // The file may have gone since the grid was filled; the dialog then stays open and no result is
  // set.
  if (!QFileInfo(file).isFile()) return;
  FinishWith([this, file] { FState.ProjectResult = file; });
}

void TfrmTemplates::Deletefile1Click() {
  const QListWidgetItem *item = ImageEnMView1->currentItem();
  if (!item) return;
  const QString file = item->data(PathRole).toString();
  if (!QFileInfo(file).isFile()) return;
  QString question = FHost.Translate(QStringLiteral("deleter"));
  // An untranslated constant comes back empty, so an English question takes its place.
  if (question.isEmpty()) question = QStringLiteral("Delete the file?");
  question += FormatTemplate(QStringLiteral(" -> %s "), {file});
  if (FHost.MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes) QFile::remove(file);
  // Runs after a refusal too and reads the folder anew, so the grid shows what is on disk and the
  // first row is current again.
  FillThumbnails();
}

void TfrmTemplates::lsb1Click() {
  const QString file = FHost.ChooseProjectFile(this, FHost.ProjectsFolder());
  // An empty path or a missing file leaves the dialog open with the results unchanged.
  if (!file.isEmpty() && QFileInfo(file).isFile()) FinishWith([this, file] { FState.ProjectResult = file; });
}
