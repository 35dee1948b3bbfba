/*
 * Runs a four-step wizard that builds a page from a template, a list of photos and an optional
 * background. The choices are tried out on a small preview document first: FTemplateName holds the
 * template, FAssigned the file given to each photo placeholder, and FBackground the chosen
 * background row. Creating opens the template again in the host's main document and repeats those
 * choices there, so the state must survive until that is done. Dialogs, folders, translations and
 * progress come from the host.
 */
#include "output/creator.h"

#include "output/projectpreview.h"
#include "output/wizard.h"
#include "effects/gradienteffect.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/textbaseshape.h"
#include "platform/core/exception.h"
#include "platform/gfx/bitmap32.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <random>

namespace {

constexpr uint8_t vsPrintLayout = 0;
// Zero-based, so there are LastStep + 1 = 4 steps, and the caption counts them from 1.
constexpr int LastStep = 3;

QPushButton *Button(QWidget *Parent, QLayout *Layout, const char *Name, const QString &Caption) {
  auto *button = new QPushButton(Caption, Parent);
  button->setObjectName(QString::fromLatin1(Name));
  Layout->addWidget(button);
  return button;
}

// Covers host lookups that come back empty, so that no button or title is left blank.
QString OrDefault(const QString &Text, const char *Default) {
  return Text.isEmpty() ? QString::fromLatin1(Default) : Text;
}

// Loads a photo's picture for the page with AdaptAspectToImage off meanwhile.
void LoadPhoto(TdtpCropBitmap &Photo, const QString &File, float Width, float Height, float Dpi) {
  const bool adapt = Photo.AdaptAspectToImage();
  Photo.SetAdaptAspectToImage(false);
  Photo.Image()->LoadFromFile(File, Width, Height, Dpi);
  Photo.SetAdaptAspectToImage(adapt);
}

} // namespace

// Both the type and the name must match. The result keeps the document's shape order, and that
// order is what ties the preview's i-th placeholder to the main document's i-th. The pointers are
// borrowed from the document, so collect them anew after a template is loaded or cleared.
std::vector<TdtpCropBitmap *> TfrmCreator::PagePhotos(TdtpDocument &Document) {
  std::vector<TdtpCropBitmap *> photos;
  for (int i = 0; i < Document.GetShapeCount(); ++i)
    if (auto *photo = dynamic_cast<TdtpCropBitmap *>(Document.Shapes(i)); photo && photo->GetName() == u"Photo")
      photos.push_back(photo);
  return photos;
}

TfrmCreator::TfrmCreator(TCreatorHost &Host, QWidget *Parent)
    : QDialog(Parent), FHost(Host), FPreview(std::make_unique<TdtpDocument>()), Wizard1(new TWizard(this)) {
  setObjectName(QStringLiteral("frmCreator"));
  // The generator sits behind a shared pointer because std::function copies its target; copies
  // then go on with one sequence instead of repeating it. The result is 0 .. Bound - 1, so Bound
  // must be at least 1.
  auto generator = std::make_shared<std::mt19937>(uint32_t(QDateTime::currentMSecsSinceEpoch()));
  FRandom = [generator](int Bound) { return std::uniform_int_distribution<int>(0, Bound - 1)(*generator); };

  auto *layout = new QVBoxLayout(this);
  lblCaption = new QLabel(this);
  lblCaption->setObjectName(QStringLiteral("lblCaption"));
  layout->addWidget(lblCaption);
  auto *body = new QHBoxLayout;
  sPageControl1 = new QStackedWidget(this);
  sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
  body->addWidget(sPageControl1, 1);

  // The preview takes no input: read-only, browsing, without undo, clipboard or keys.
  TdtpDocument &preview = *FPreview;
  preview.SetUndoEnabled(false);
  preview.SetReadOnly(true);
  preview.SetMode(TdtpViewerModeType::vmBrowse);
  preview.SetUseClipboard(false);
  preview.SetAllowKeyInput(false);
  preview.SetRenderDPI(150);
  TdtpDocumentControl *control = preview.CreateControl(this);
  control->setObjectName(QStringLiteral("dtpDocument1"));
  control->setEnabled(false);
  control->setFixedSize(397, 351);
  body->addWidget(control);
  layout->addLayout(body, 1);

  // Step 0: the template.
  auto *templatePage = new QWidget(sPageControl1);
  templatePage->setObjectName(QStringLiteral("sTabSheet1"));
  auto *templateLayout = new QVBoxLayout(templatePage);
  sBitBtn4 = Button(templatePage, templateLayout, "sBitBtn4", QStringLiteral("Open"));
  auto *blank = Button(templatePage, templateLayout, "sBitBtn5", QStringLiteral("New"));
  blank->hide();
  blank->setEnabled(false);
  templateLayout->addStretch();
  // Step 1: the photos.
  auto *photosPage = new QWidget(sPageControl1);
  photosPage->setObjectName(QStringLiteral("sTabSheet4"));
  auto *photosLayout = new QHBoxLayout(photosPage);
  sListBox1 = new QListWidget(photosPage);
  sListBox1->setObjectName(QStringLiteral("sListBox1"));
  sListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  photosLayout->addWidget(sListBox1, 1);
  auto *photoButtons = new QVBoxLayout;
  connect(Button(photosPage, photoButtons, "sAddFiles1", QStringLiteral("Add File(s)")), &QPushButton::clicked, this,
          [this] { sAddFiles1Click(); });
  connect(Button(photosPage, photoButtons, "sAddFolder1", QStringLiteral("Add Folder")), &QPushButton::clicked, this,
          [this] { sAddFolder1Click(); });
  connect(Button(photosPage, photoButtons, "sRemoveFiles1", QStringLiteral("Remove File")), &QPushButton::clicked, this,
          [this] { sRemoveFiles1Click(); });
  connect(Button(photosPage, photoButtons, "sRemoveAll1", QStringLiteral("Remove All")), &QPushButton::clicked, this,
          [this] { sRemoveAll1Click(); });
  connect(Button(photosPage, photoButtons, "sRefresh1", QStringLiteral("Refresh")), &QPushButton::clicked, this,
          [this] { sRefresh1Click(); });
  ImageEnView1 = new QLabel(photosPage);
  ImageEnView1->setObjectName(QStringLiteral("ImageEnView1"));
  ImageEnView1->setFixedSize(120, 90);
  photoButtons->addWidget(ImageEnView1);
  photoButtons->addStretch();
  photosLayout->addLayout(photoButtons);
  // Step 2: the backgrounds.
  auto *backgroundsPage = new QWidget(sPageControl1);
  backgroundsPage->setObjectName(QStringLiteral("sTabSheet2"));
  auto *backgroundsLayout = new QVBoxLayout(backgroundsPage);
  ImageEnMView1 = new QListWidget(backgroundsPage);
  ImageEnMView1->setObjectName(QStringLiteral("ImageEnMView1"));
  ImageEnMView1->setViewMode(QListView::IconMode);
  ImageEnMView1->setIconSize(QSize(90, 90));
  ImageEnMView1->setSpacing(9);
  ImageEnMView1->setMovement(QListView::Static);
  ImageEnMView1->setResizeMode(QListView::Adjust);
  backgroundsLayout->addWidget(ImageEnMView1);
  // Step 3: create.
  auto *createPage = new QWidget(sPageControl1);
  createPage->setObjectName(QStringLiteral("sTabSheet3"));
  auto *createLayout = new QVBoxLayout(createPage);
  auto *execute = Button(createPage, createLayout, "sBitBtn7", QStringLiteral("Create"));
  createLayout->addStretch();
  // The order here is the step number: AfterNext relies on page 2 being the backgrounds.
  for (QWidget *page : {templatePage, photosPage, backgroundsPage, createPage}) sPageControl1->addWidget(page);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  sBitBtn1 = Button(this, buttons, "sBitBtn1", QStringLiteral("Back"));
  sBitBtn2 = Button(this, buttons, "sBitBtn2", QStringLiteral("Next"));
  sBitBtn8 = Button(this, buttons, "sBitBtn8", QStringLiteral("Finish"));
  sBitBtn3 = Button(this, buttons, "sBitBtn3", QStringLiteral("Cancel"));
  layout->addLayout(buttons);

  TWizard &wizard = *Wizard1;
  wizard.SetLastIndex(LastStep);
  // The Finish button and the Create button on the last page both end in sBitBtn7Click.
  wizard.OnFinishClick = [this] { sBitBtn7Click(); };
  wizard.SetPrior(sBitBtn1);
  wizard.SetNext(sBitBtn2);
  wizard.SetFinish(sBitBtn8);
  wizard.SetPageCtrl(sPageControl1);
  // Refuses a step forward while no template is loaded and shows the open command's hint instead.
  // LoadTemplate clears the name on failure, so a broken file blocks the way too.
  wizard.BeforeNext = [this](TWizard &, int, bool &CanJump) {
    CanJump = !FTemplateName.isEmpty();
    if (!CanJump) FHost.ShowInformation(FHost.ActionHint(QStringLiteral("acFileOpen")));
  };
  // The list is rebuilt at each arrival on the backgrounds page through Next, so files added to
  // the folder meanwhile appear.
  wizard.AfterNext = [this](TWizard &, int Page) {
    if (Page == 2) {
      FillBackgrounds();
      ImageEnMView1->setFocus();
    }
    UpdateCaption();
  };
  wizard.AfterPrior = [this](TWizard &, int) { UpdateCaption(); };

  connect(sBitBtn3, &QPushButton::clicked, this, [this] { close(); });
  connect(sBitBtn4, &QPushButton::clicked, this, [this] { sBitBtn4Click(); });
  connect(execute, &QPushButton::clicked, this, [this] { sBitBtn7Click(); });
  // The row is -1 when the list becomes empty; ShowPhoto ignores it, as there is no such item.
  connect(sListBox1, &QListWidget::currentRowChanged, this, [this](int Row) { ShowPhoto(Row); });
  // Connected to the click, not to the current row, so moving through the list with the keys
  // places no background.
  connect(ImageEnMView1, &QListWidget::itemClicked, this,
          [this](QListWidgetItem *Item) { ImageEnMView1ImageSelect(ImageEnMView1->row(Item)); });

  setWindowTitle(OrDefault(FHost.Translate(QStringLiteral("strDesignWizard")), "Design wizard"));
}

TfrmCreator::~TfrmCreator() = default;

// Spontaneous show events come from the window system, for instance when the window is restored.
// Skipping them keeps the wizard from jumping back to its first step in the middle of the work.
void TfrmCreator::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  if (!Event->spontaneous()) FormShow();
}

// Counterpart of FormShow, which disabled the main window: without this the program would stay
// locked after a cancel.
void TfrmCreator::closeEvent(QCloseEvent *Event) {
  ClearPreview();
  FHost.SetMainWindowEnabled(true);
  QDialog::closeEvent(Event);
}

// Puts the wizard back to the first step for each new showing. The captions are fetched again
// here, so a language changed since the last showing takes effect.
void TfrmCreator::FormShow() {
  FHost.SetMainWindowEnabled(false);
  FPreview->ZoomToFit();
  sPageControl1->setCurrentIndex(0);
  while (Wizard1->CurrIndex() > 0) Wizard1->PriorPage();
  Wizard1->PriorPage();
  sBitBtn1->setText(OrDefault(FHost.Translate(QStringLiteral("strBtnBack")), "Back"));
  sBitBtn2->setText(OrDefault(FHost.Translate(QStringLiteral("strBtnNext")), "Next"));
  sBitBtn3->setText(OrDefault(FHost.Translate(QStringLiteral("strBtnCancel")), "Cancel"));
  sBitBtn4->setText(OrDefault(FHost.ActionHint(QStringLiteral("acFileOpen")), "Open"));
  setWindowTitle(OrDefault(FHost.Translate(QStringLiteral("strDesignWizard")), "Design wizard"));
  UpdateCaption();
  // A row picked in an earlier run must not be placed on the next page.
  FBackground.reset();
}

// Fills the two %d places from left to right: each pass replaces the first one left, so "Step %d
// of %d" on page index 1 becomes "Step 2 of 4". A translation with fewer places is shown without
// the missing number.
void TfrmCreator::UpdateCaption() {
  const QString step = OrDefault(FHost.Translate(QStringLiteral("strStepDisplay")), "Step %d of %d");
  QString text = step + QStringLiteral("  ");
  const int values[] = {Wizard1->CurrIndex() + 1, LastStep + 1};
  for (int value : values) {
    const int at = text.indexOf(QStringLiteral("%d"));
    if (at >= 0) text.replace(at, 2, QString::number(value));
  }
  lblCaption->setText(text);
}

// Replaces the preview's pages by those of FileName. On failure the name is cleared, which blocks
// both Next and Create, and whatever was thrown reaches the caller as one Exception with a fixed
// text. The former pages are already gone by then.
void TfrmCreator::LoadTemplate(const QString &FileName) {
  FTemplateName = FileName;
  try {
    FPreview->RemoveAllPages();
    FHost.ReadProject(*FPreview, FileName);
  } catch (const std::exception &) {
    FTemplateName.clear();
    throw Exception(QStringLiteral("load file error !!!"));
  }
  FPreview->SetCurrentPageIndex(0);
  FPreview->SetViewStyle(vsPrintLayout);
  FPreview->ZoomToFit();
  FPreview->SuspendUndo();
}

// A cancelled choice changes nothing. LoadTemplate throws on a bad file, so the preparation and
// the step forward happen only after a successful load.
void TfrmCreator::sBitBtn4Click() {
  const QString file = FHost.BrowseTemplates(QStringLiteral("creator"));
  if (file.isEmpty()) return;
  FPreview->SetRenderDPI(90);
  LoadTemplate(file);
  FPreview->SetRenderDPI(90);
  FPreview->ZoomToFit();
  FPreview->ClearSelection();
  PrepareTemplate();
  Wizard1->NextPage();
}

// The order of the tests decides. A gradient effect wins over everything and gives the page
// colour, even for text or a polygon; then text and polygons give their outline colour if they
// have an outline, else their font or fill colour. Any other shape gives the page colour.
TColor CreatorHandleEdgeColor(const TdtpShape &Shape, TColor PageColor) {
  if (const auto *effects = dynamic_cast<const TdtpEffectShape *>(&Shape))
    for (int i = 0; i < effects->EffectCount(); ++i)
      if (dynamic_cast<const TdtpGradientEffect *>(effects->GetEffects(i))) return PageColor;
  if (const auto *text = dynamic_cast<const TdtpTextBaseShape *>(&Shape))
    return text->FontUseOutline() ? text->FontOutlineColor() : text->GetFontColor();
  if (const auto *polygon = dynamic_cast<const TdtpPolygonShape *>(&Shape))
    return polygon->UseOutline() ? polygon->OutlineColor() : polygon->FillColor();
  return PageColor;
}

// "tlo" covers the page (a picture 0.2 mm beyond it); the frames "obwd" and "obwdnow" leave the
// preview, which shows where the photos go.
void TfrmCreator::PrepareTemplate() {
  TdtpDocument &preview = *FPreview;
  TdtpPage *page = preview.GetCurrentPage();
  if (!page) return;
  const float width = page->GetPageWidth(), height = page->GetPageHeight();
  // Frames are collected first and extracted after the loop, because taking one out while counting
  // would shift the indexes and skip the next shape.
  std::vector<TdtpShape *> frames;
  for (int i = 0; i < preview.GetShapeCount(); ++i) {
    TdtpShape *shape = preview.Shapes(i);
    const QString name = shape->GetName();
    if (name == u"tlo") {
      // On a 210 by 297 page a picture becomes 210.2 by 297.2, while any other kind of shape gets
      // exactly the page size.
      const float extra = dynamic_cast<TdtpBitmapShape *>(shape) ? 0.2f : 0.0f;
      shape->SetDocRect(TFloatRect{0, 0, width + extra, height + extra});
    } else if (name == u"obwd" || name == u"obwdnow") {
      frames.push_back(shape);
    }
    shape->SetBHandleEdgeColor(CreatorHandleEdgeColor(*shape, page->GetPageColor()));
  }
  for (TdtpShape *frame : frames) preview.ExtractShape(frame);
}

// Appends the files and then deals the whole list out again, so earlier photos may move to other
// placeholders. This also happens when Files is empty, as after a cancelled dialog.
void TfrmCreator::AddPhotos(const QStringList &Files) {
  for (const QString &file : Files)
    if (!file.isEmpty()) sListBox1->addItem(file);
  // ShowPhoto is called directly as well, since setCurrentRow sends no signal when row 0 is
  // already the current one.
  if (sListBox1->count() > 0 && sListBox1->selectedItems().isEmpty()) {
    sListBox1->setCurrentRow(0);
    ShowPhoto(0);
  }
  sRefresh1Click();
}

void TfrmCreator::sAddFiles1Click() { AddPhotos(FHost.ChoosePhotos(FHost.PhotoFolder())); }

void TfrmCreator::sAddFolder1Click() {
  // A photo folder that does not exist is passed on as an empty start path.
  const QString start = QFileInfo(FHost.PhotoFolder()).isDir() ? FHost.PhotoFolder() : QString();
  const QString folder = FHost.ChooseFolder(OrDefault(FHost.Translate(QStringLiteral("strAddFolder")), "Add Folder"), start);
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) AddPhotos(FHost.FolderPictures(folder));
}

void TfrmCreator::sRemoveFiles1Click() {
  // Deleting a list item also takes it out of its list. That can move the current row and load
  // another photo through the signal, so the picture is cleared afterwards. FAssigned is not
  // touched here; sRefresh1Click deals the photos out anew.
  qDeleteAll(sListBox1->selectedItems());
  ImageEnView1->clear();
}

void TfrmCreator::sRemoveAll1Click() {
  sListBox1->clear();
  ImageEnView1->clear();
}

// Fits the photo into the label with its proportions kept: a 3000 by 2000 picture is shown as 120
// by 80. A file that gives no picture empties the label, so the previous photo does not stay under
// the new name.
void TfrmCreator::ShowPhoto(int Row) {
  const QListWidgetItem *item = sListBox1->item(Row);
  if (!item) return;
  const QImage picture = LoadPreviewPicture(item->text(), ImageEnView1->size());
  ImageEnView1->setPixmap(picture.isNull() ? QPixmap()
                                           : QPixmap::fromImage(picture.scaled(ImageEnView1->size(), Qt::KeepAspectRatio,
                                                                               Qt::SmoothTransformation)));
}

// Sattolo's shuffle: j < k makes the order one cycle, so no photo keeps its place in the list.
void TfrmCreator::sRefresh1Click() {
  const int n = sListBox1->count();
  FOrder.resize(size_t(n));
  for (int i = 0; i < n; ++i) FOrder[size_t(i)] = i;
  // With three photos, 0 1 2 becomes 2 1 0 when k = 2 draws 0, and then 1 2 0 at k = 1, where 0 is
  // the one choice. The clamp holds j below k whatever FRandom returns, and k = 0 skips the call
  // because its range would be empty. A single photo keeps its place.
  for (int k = n - 1; k >= 0; --k) {
    const int j = k == 0 ? 0 : std::clamp(FRandom(k), 0, k - 1);
    std::swap(FOrder[size_t(k)], FOrder[size_t(j)]);
  }
  const std::vector<TdtpCropBitmap *> photos = PagePhotos(*FPreview);
  // One entry per placeholder, and an empty one means no photo. Emptying them first drops the
  // choices of the previous deal.
  FAssigned.assign(photos.size(), QString());
  TdtpPage *page = FPreview->GetCurrentPage();
  // Stops at the shorter side: with 5 placeholders and 3 photos the last two entries stay empty,
  // and with 3 placeholders and 5 photos two photos are left out until another deal.
  for (size_t i = 0; page && i < photos.size() && int(i) < n; ++i) {
    const QString file = sListBox1->item(FOrder[i])->text();
    FAssigned[i] = file;
    LoadPhoto(*photos[i], file, page->GetPageWidth(), page->GetPageHeight(), PreviewPhotoDpi);
    FPreview->Invalidate();
  }
}

void TfrmCreator::FillBackgrounds() {
  ImageEnMView1->clear();
  const QStringList files = FHost.FolderPictures(FHost.BackgroundsFolder());
  for (const QString &file : files) {
    // The list given as parent takes the item and owns it. The caption lacks folder and extension,
    // so the full path is kept under UserRole for later use.
    auto *item = new QListWidgetItem(QFileInfo(file).completeBaseName(), ImageEnMView1);
    item->setData(Qt::UserRole, file);
    const QImage picture = LoadPreviewPicture(file, QSize(90, 90));
    // A file that cannot be read keeps its entry without an icon.
    if (!picture.isNull()) item->setIcon(QPixmap::fromImage(picture.scaled(90, 90, Qt::KeepAspectRatio)));
  }
}

// Tries the background on the preview and remembers its row for sBitBtn7Click. The file is checked
// again because it may have gone since the list was filled; in that case the former choice stands.
void TfrmCreator::ImageEnMView1ImageSelect(int Index) {
  const QListWidgetItem *item = ImageEnMView1->item(Index);
  if (!item || !QFileInfo(item->data(Qt::UserRole).toString()).isFile()) return;
  FBackground = Index;
  // The resolution is lowered by the host's divisor: 90 dpi with a divisor of 2 asks for 45. A
  // divisor of 0 or less counts as 1, which avoids a division by zero.
  FHost.PlaceBackground(*FPreview, item->data(Qt::UserRole).toString(),
                        FPreview->RenderDPI() / float(std::max(1, FHost.ResampleDivisor())));
}

// Repeats on the main document what the preview showed: the template, then the background, then
// the photos of FAssigned. Without a template it does nothing and the dialog stays open.
void TfrmCreator::sBitBtn7Click() {
  if (FTemplateName.isEmpty()) return;
  hide();
  FHost.SetMainWindowEnabled(true);
  FHost.OpenTemplate(FTemplateName);
  TdtpDocument &main = FHost.MainDocument();
  const float dpi = main.RenderDPI() / float(std::max(1, FHost.ResampleDivisor()));
  // The item is null when no background was picked or its row no longer exists, and the template's
  // own background is then left alone.
  if (const QListWidgetItem *item = FBackground ? ImageEnMView1->item(*FBackground) : nullptr) {
    const QString file = item->data(Qt::UserRole).toString();
    if (QFileInfo(file).isFile()) FHost.PlaceBackground(main, file, dpi);
  }
  TdtpPage *page = main.GetCurrentPage();
  // Counted after the background is placed, so a shape added by that is included.
  const int count = main.GetShapeCount();
  if (page && count >= 2) {
    // With 5 shapes the bar ends at 4 and the loop reports 0 .. 4. The test above keeps the end at
    // 1 or more.
    FHost.ShowProgress(OrDefault(FHost.Translate(QStringLiteral("Creating")), "Creating"), count - 1);
    const std::vector<TdtpCropBitmap *> previewPhotos = PagePhotos(*FPreview);
    const TdtpStorageMode storage = FHost.StorageExternal() ? TdtpStorageMode::smExternal : TdtpStorageMode::smEmbedded;
    size_t photoIndex = 0;
    for (int i = 0; i < count; ++i) {
      TdtpShape *shape = main.Shapes(i);
      const QString name = shape->GetName();
      // Set before LoadPhoto below, so that the mode already holds when the picture comes in.
      if (name == u"Photo" || name == u"Frame" || name == u"Clipart" || name == u"BackGr") shape->SetStorageMode(storage);
      auto *photo = dynamic_cast<TdtpCropBitmap *>(shape);
      if (photo && name == u"Photo") {
        // The i-th placeholder of the page takes what the i-th of the preview showed.
        const size_t own = photoIndex++;
        // Both documents come from one template, and taking the frames out of the preview does not
        // change the order of its photos, so the indexes agree. photoIndex also counts
        // placeholders without a file; otherwise the later ones would shift.
        if (own < FAssigned.size() && !FAssigned[own].isEmpty()) {
          LoadPhoto(*photo, FAssigned[own], page->GetPageWidth(), page->GetPageHeight(), dpi);
          // If the file has disappeared since the preview was made, the picture the preview still
          // holds decoded is used, at the resolution it was loaded with there.
          if (photo->Image()->IsMissing() && own < previewPhotos.size()) {
            TdtpBitmapAccess decoded(*previewPhotos[own]->Image());
            if (decoded) photo->Image()->AssignBitmap(decoded.Bitmap(), QStringLiteral(".hck"));
          }
        }
        main.Invalidate();
      }
      FHost.SetProgress(i);
    }
    FHost.SetProgress(count - 1);
    FHost.HideProgress();
    main.SetModified(true);
  }
  // Has to wait until here: the loop reads FAssigned and the pictures of previewPhotos, which
  // belong to the preview.
  ClearPreview();
  // The dialog is the timer's context object, so the call is dropped if the dialog is destroyed
  // within the 250 milliseconds.
  QTimer::singleShot(250, this, [this] {
    close();
    FHost.HideProgress();
  });
}

// Forgets the template and the photo placements, which blocks Next and Create until a template is
// opened again. The photo list itself stays filled for the next showing. A second call is
// harmless, as happens when closeEvent follows sBitBtn7Click.
void TfrmCreator::ClearPreview() {
  FTemplateName.clear();
  FPreview->ClearSelection();
  FPreview->Clear();
  FAssigned.clear();
}
