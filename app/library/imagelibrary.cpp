#include "app/library/imagelibrary.h"

#include "app/library/browserlayout.h"

#include "app/drops/documentdrops.h"
#include "app/window/mainwindow.h"
#include "effects/maskeffect.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/photos/bitmapshape.h"
#include "library/frmdatabase.h"
#include "library/imageindex.h"
#include "library/imagescanner.h"
#include "output/pathdialog.h"
#include "output/projectpreview.h"
#include "output/slideshow.h"
#include "platform/lang/langmanager.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>

#include <utility>

QHash<QString, int> CountThumbnailUsage(const TdtpDocument &Document, bool MasksTab) {
  QHash<QString, int> Counts;
  for (int P = 0; P < Document.PageCount(); ++P) {
    const TdtpPage *Page = Document.Pages(P);
    if (!Page)
      continue;
    for (int S = 0; S < Page->GetShapeCount(); ++S) {
      const auto *Shape = dynamic_cast<const TdtpBitmapShape *>(Page->GetShapes(S));
      if (!Shape)
        continue;
      if (!MasksTab) {
        if (Shape->Image())
          ++Counts[Shape->Image()->Filename];
        continue;
      }
      for (int E = 0; E < Shape->EffectCount(); ++E)
        if (const auto *Masks = dynamic_cast<const TdtpMaskEffect *>(Shape->GetEffects(E)))
          for (int M = 0; M < Masks->MaskCount(); ++M)
            if (auto *Mask = dynamic_cast<TdtpBitmapMask *>(Masks->GetMasks(M)))
              ++Counts[Mask->Image().Filename];
    }
  }
  return Counts;
}

TMainLibrary::TMainLibrary(TfrmMain &Main, QWidget *Panel3) : FMain(Main) {
  const TProgramFolders &Folders = Main.Folders();
  FScanner = std::make_unique<TImageScanner>(Folders.SettingsFolder, Main.SecondInstance, Folders.NoImageFile());
  FBrowser = std::make_unique<TImageBrowser>(*FScanner, *this, Folders.ProgramFolder, Folders.DataFolder, Panel3);
  if (QLayout *Layout = Panel3->layout())
    if (auto *Box = qobject_cast<QBoxLayout *>(Layout))
      Box->insertWidget(0, FBrowser.get(), 1);
  FDatabase = std::make_unique<TfrmDatabase>(*FScanner, &Main);
  FDatabase->SecondInstance = Main.SecondInstance;
  FDatabase->OnMessage = [this](const QString &Text) { ShowMessage(Text); };
  // The window's own connection is opened again after a rebuild, also after a failed one.
  FDatabase->OnJobDone = [this](const QString &) { OpenDatabases(); };

  // The thumbnail size slider of Panel3: thumbnails of its position plus 60 pixels.
  if (auto *Slider = Main.findChild<QSlider *>(QStringLiteral("stbthumb1")))
    QObject::connect(Slider, &QSlider::valueChanged, FBrowser.get(), [this](int Value) { FBrowser->SetThumbnailSize(Value); });

  if (QMenu *View = Main.findChild<QMenu *>(QStringLiteral("mniView1"))) {
    View->addSeparator();
    QAction *Rebuild = View->addAction(QStringLiteral("Compact/Rebuild Image Index"));
    Rebuild->setObjectName(QStringLiteral("mniCompactRebuildImageIndex"));
    QObject::connect(Rebuild, &QAction::triggered, FBrowser.get(), [this] { mniCompactRebuildImageIndexClick(); });
    QAction *Build = View->addAction(QStringLiteral("Build Image Index"));
    Build->setObjectName(QStringLiteral("mniBuildIndex"));
    QObject::connect(Build, &QAction::triggered, FBrowser.get(), [this] { mniBuildIndexClick(); });
    Rebuild->setEnabled(!Main.SecondInstance);
    Build->setEnabled(!Main.SecondInstance);
  }

  // The full-window browser's own menu, shown in place of the main menu.
  const QString Close = Main.Translate(QStringLiteral("dlgclose"));
  if (!Close.isEmpty()) FBrowser->CloseBrowser1->setText(Close);
  if (QMenuBar *Bar = Main.menuBar()) {
    mmBrowser = new QMenu(QStringLiteral("&File"), Bar);
    mmBrowser->setObjectName(QStringLiteral("mmBrowser"));
    QAction *Exit = mmBrowser->addAction(QStringLiteral("Exit"));
    Exit->setObjectName(QStringLiteral("Exit1"));
    QObject::connect(Exit, &QAction::triggered, FBrowser.get(), [this] { FBrowser->SetFullWindow(false); });
    Bar->addMenu(mmBrowser)->setVisible(false);
  }
  Panel3->setFixedHeight(182);
}

TMainLibrary::~TMainLibrary() {
  FScanner->Stop();
  FDatabase.reset();
  // The browser unhooks itself from the scanner: it goes before the scanner does.
  FBrowser.reset();
}

void TMainLibrary::OpenDatabases() {
  FIndex.reset();
  // The pages are checked at start, before any scan opened the index (a damaged file moved
  // aside later would leave the scan writing to it).
  const bool Check = !std::exchange(FDamageChecked, true);
  try {
    FIndex = std::make_unique<TImageIndex>(FMain.Folders().SettingsFolder, FMain.SecondInstance, Check);
    if (!FIndex->SetAsideName().isEmpty())
      ShowMessage(QStringLiteral("The image index could not be read; it was moved to %1 and a new one was made.")
                      .arg(FIndex->SetAsideName()));
    if (!FIndex->DamagedName().isEmpty()) {
      QString Text = FMain.Constant(QStringLiteral("strImageIndexDamaged"));
      if (Text.isEmpty())
        Text = QStringLiteral("The image index \"%s\" was damaged. It was moved to \"%s\" and a new, empty one was "
                              "made; pictures are indexed again as their folders are shown.");
      const QString Name = QDir(FMain.Folders().SettingsFolder).filePath(QLatin1StringView(TImageIndex::FileName));
      ShowMessage(FormatTemplate(Text, {Name, FIndex->DamagedName()}));
    }
  } catch (const Exception &E) {
    // The browser still shows pictures; only their index is missing.
    if (!FMain.SecondInstance)
      ShowMessage(E.Message());
  }
}

void TMainLibrary::LoadFolders() {
  const TProgramSettings &S = FMain.Settings;
  FBrowser->TabRootFolder = {S.srphoto, S.srframe, S.srback, S.srmask, S.srclip};
  FBrowser->TabLastFolder = {S.spphoto, S.spframe, S.spback, S.spmask, S.spclip};
  FBrowser->SetThumbnailSize(S.ThumbnailSize);
  FLoaded = true;
}

void TMainLibrary::GatherFolders() {
  // Before the browser took the settings it holds nothing of its own.
  if (!FLoaded)
    return;
  TProgramSettings &S = FMain.Settings;
  const auto &R = FBrowser->TabRootFolder;
  const auto &L = FBrowser->TabLastFolder;
  S.srphoto = R[0], S.srframe = R[1], S.srback = R[2], S.srmask = R[3], S.srclip = R[4];
  S.spphoto = L[0], S.spframe = L[1], S.spback = L[2], S.spmask = L[3], S.spclip = L[4];
}

bool TMainLibrary::StopScan() { return FBrowser->StopScan(); }

void TMainLibrary::mniCompactRebuildImageIndexClick() {
  FScanner->Stop();
  FDatabase->Rebuild(QStringLiteral("Compact/Rebuild Image Index"));
}

void TMainLibrary::mniBuildIndexClick() {
  FScanner->Stop();
  std::array<QString, 5> Roots = FBrowser->TabRootFolder;
  for (int Tab = 0; Tab < 5; ++Tab)
    if (Roots[size_t(Tab)].isEmpty() || !QFileInfo(Roots[size_t(Tab)]).isDir())
      Roots[size_t(Tab)] = FBrowser->DefaultRoot(Tab);
  // The tabs' captions as the browser shows them, in the interface's language.
  std::array<QString, 5> Captions;
  for (int Tab = 0; Tab < 5; ++Tab) Captions[size_t(Tab)] = FBrowser->TabCaption(Tab);
  FDatabase->Build(QStringLiteral("Build Image Index"), Roots, Captions);
}

void TMainLibrary::DropThumbnail(int, const QString &Path) {
  if (TMainDrops *Drops = FMain.Drops())
    Drops->DropOnFocusedShape(Path, TDragSource::Browser);
}

QString TMainLibrary::ChooseFolder(const QString &Title, const QString &TabCaption, const QStringList &Recent,
                                  const QString &Current) {
  TPathDialogFormEx dialog(&FMain);
  dialog.setWindowTitle(Title);
  dialog.Heading()->setText(TabCaption);
  dialog.LastUsed()->addItems(Recent);
  dialog.SetSelectedPath(Current);
  if (FMain.Dialogs().RunModal(dialog) != QDialog::Accepted) return QString();
  return dialog.SelectedPath();
}

void TMainLibrary::ShowSlideShow(const QString &Path) {
  const QImage picture = LoadPreviewPicture(Path);
  if (picture.isNull()) return;
  if (!FSlideShow) FSlideShow = std::make_unique<TfrmSlideShow>();
  FSlideShow->ShowPicture(picture);
}

QHash<QString, int> TMainLibrary::ThumbnailUsage(bool MasksTab) { return CountThumbnailUsage(FMain.Document(), MasksTab); }

void TMainLibrary::ApplyPanelSize() {
  TBrowserPanelSize Size = BrowserPanelSize(FBrowser->LayoutState(), FMain.width());
  // The large preview lies inside the panel here: the panel fills the window and the
  // thumbnail view keeps its width beside the preview.
  if (FBrowser->FullWindow()) Size.Width = -1;
  ApplyBrowserPanelSize(*FBrowser->parentWidget(), &FBrowser->Grid(), Size);
}

void TMainLibrary::LayoutChanged(int State) {
  const bool Full = State == 81 || State == 82;
  if (Full != FFullWindow) {
    FFullWindow = Full;
    // Entering hides the editor around the browser and swaps the menus; leaving reverses it.
    for (const char *Name : {"pnlLeft", "Panel5", "pnlMain", "sTabPages1"})
      if (auto *W = FMain.findChild<QWidget *>(QLatin1String(Name))) W->setVisible(!Full);
    if (QMenuBar *Bar = FMain.menuBar())
      for (QAction *A : Bar->actions())
        A->setVisible(mmBrowser && A == mmBrowser->menuAction() ? Full : !Full);
    for (QToolBar *T : FMain.findChildren<QToolBar *>())
      T->setEnabled(!Full);
    for (const char *Name : {"acFileSave", "acPrintPreview", "acPrintPage"})
      if (auto *A = FMain.findChild<QAction *>(QLatin1String(Name))) A->setEnabled(!Full);
    if (!Full) FMain.UpdateActionStates();
  }
  ApplyPanelSize();
  if (Full) return;
  // The document takes the height the panel gave up or gives it back: the fit follows the
  // panels' new layout (the view shown again has no size of its own before it).
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QList<QLayout *> Layouts;
  for (QWidget *W = FMain.Document().Control(); W; W = W->parentWidget())
    if (QLayout *Layout = W->layout()) Layouts.prepend(Layout);
  for (QLayout *Layout : Layouts) Layout->activate();
  FMain.Document().ZoomOut();
  FMain.Document().ZoomToFit();
}

void TMainLibrary::ShowMessage(const QString &Text) {
  FMain.LocalizedMessageDlg(Text, TMsgDlgType::mtWarning, mbOK);
}
