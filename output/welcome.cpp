/*
 * Runs the welcome dialog: recent projects, language and skin choice, and the delayed update
 * check. Showing it fills the controls from the host and disables the main window; FormClose
 * enables that again on every way out. Buttons and project clicks go through CloseThen, which
 * closes the dialog first and calls the host afterwards. FRecent ties the two project lists
 * together: a row in either is an index into it.
 */
#include "output/welcome.h"

#include "output/projectpreview.h"
#include "output/versioncheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QPushButton *Button(QWidget *Parent, const char *Name, const QString &Caption) {
  auto *button = new QPushButton(Caption, Parent);
  button->setObjectName(QString::fromLatin1(Name));
  return button;
}

void FillBox(QComboBox *Box, const QStringList &Items, int Index) {
  // Signals are blocked so that mirroring the host's state does not run cbLanguageChange or
  // swglChange as if the user had chosen something.
  const QSignalBlocker block(Box);
  if (Box->count() != Items.size()) {
    Box->clear();
    Box->addItems(Items);
  }
  Box->setCurrentIndex(Index);
}

QString OrDefault(const QString &Text, const QString &Default) { return Text.isEmpty() ? Default : Text; }

} // namespace

// Host and Check are kept as references and must outlive the dialog; even the destructor still
// uses Check.
TfrmWelcome::TfrmWelcome(TWelcomeHost &Host, TVersionCheck &Check, QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint), FHost(Host), FCheck(Check) {
  setObjectName(QStringLiteral("frmWelcome"));
  auto *layout = new QGridLayout(this);
  auto *logo = new QLabel(QStringLiteral("Orvatia"), this);
  logo->setObjectName(QStringLiteral("Image2"));
  QFont big = logo->font();
  big.setPointSize(22);
  big.setBold(true);
  logo->setFont(big);
  layout->addWidget(logo, 0, 0, 1, 2);

  auto *left = new QVBoxLayout;
  sRecent1 = new QLabel(QStringLiteral("Recent projects"), this);
  sRecent1->setObjectName(QStringLiteral("sRecent1"));
  left->addWidget(sRecent1);
  history = new QListWidget(this);
  history->setObjectName(QStringLiteral("history"));
  // Without mouse tracking itemEntered would come only while a button is held, and the preview
  // would not follow the pointer.
  history->setMouseTracking(true);
  left->addWidget(history);
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setFixedSize(ThumbWidth, ThumbHeight);
  Image1->setAlignment(Qt::AlignCenter);
  left->addWidget(Image1);
  sBitBtn2 = Button(this, "sBitBtn2", QStringLiteral("Open"));
  sBitBtn3 = Button(this, "sBitBtn3", QStringLiteral("Back to editor"));
  sBitBtn1 = Button(this, "sBitBtn1", QStringLiteral("Design wizard"));
  sBitBtn1->hide();
  left->addWidget(sBitBtn2);
  left->addWidget(sBitBtn3);
  left->addWidget(sBitBtn1);
  layout->addLayout(left, 1, 0);

  ImageEnMView1 = new QListWidget(this);
  ImageEnMView1->setObjectName(QStringLiteral("ImageEnMView1"));
  ImageEnMView1->setViewMode(QListView::IconMode);
  ImageEnMView1->setIconSize(QSize(ThumbWidth, ThumbHeight));
  ImageEnMView1->setSpacing(5);
  ImageEnMView1->setResizeMode(QListView::Adjust);
  ImageEnMView1->setMovement(QListView::Static);
  // Leaves room for about four thumbnails across and two down, with margins and captions.
  ImageEnMView1->setMinimumSize(4 * (ThumbWidth + 15), 2 * (ThumbHeight + 40));
  layout->addWidget(ImageEnMView1, 1, 1);

  auto *bottom = new QHBoxLayout;
  sLabel1 = new QLabel(QStringLiteral("Language:"), this);
  sLabel1->setObjectName(QStringLiteral("sLabel1"));
  cbLanguage = new QComboBox(this);
  cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
  sLabel2 = new QLabel(QStringLiteral("Themes:"), this);
  sLabel2->setObjectName(QStringLiteral("sLabel2"));
  swgl = new QComboBox(this);
  swgl->setObjectName(QStringLiteral("swgl"));
  sCheckAuto1 = new QCheckBox(QStringLiteral("Automatycznie sprawdzaj aktualizacje"), this);
  sCheckAuto1->setObjectName(QStringLiteral("sCheckAuto1"));
  auto *site = Button(this, "Image3", QStringLiteral("www"));
  site->setFlat(true);
  for (QWidget *w : std::initializer_list<QWidget *>{sLabel1, cbLanguage, sLabel2, swgl, sCheckAuto1, site})
    bottom->addWidget(w);
  layout->addLayout(bottom, 2, 0, 1, 2);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // Each start gives one timeout. Starting it again while it runs begins the 100 ms anew.
  Timer1->setSingleShot(true);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { CheckForUpdate(); });

  connect(history, &QListWidget::itemClicked, this, [this](QListWidgetItem *Item) { historyClick(history->row(Item)); });
  connect(history, &QListWidget::itemEntered, this,
          [this](QListWidgetItem *Item) { historyMouseMove(history->row(Item)); });
  connect(ImageEnMView1, &QListWidget::itemClicked, this,
          [this](QListWidgetItem *Item) { ImageEnMView1ImageSelect(ImageEnMView1->row(Item)); });
  connect(sBitBtn1, &QPushButton::clicked, this, [this] { sBitBtn1Click(); });
  connect(sBitBtn2, &QPushButton::clicked, this, [this] { sBitBtn2Click(); });
  connect(sBitBtn3, &QPushButton::clicked, this, [this] { sBitBtn3Click(); });
  connect(cbLanguage, &QComboBox::currentIndexChanged, this, [this](int Index) { cbLanguageChange(Index); });
  connect(swgl, &QComboBox::currentIndexChanged, this, [this](int Index) { swglChange(Index); });
  // Uses clicked, not toggled, so that SkinPaint can set the box from the host without saving the
  // setting again.
  connect(sCheckAuto1, &QCheckBox::clicked, this, [this](bool On) { FHost.SetAutoUpdate(On); });
  connect(site, &QPushButton::clicked, this, [this] { FHost.OpenConstantUrl(QStringLiteral("officialsite")); });

  FCheck.OnNewerVersion = [this](int) {
    // 6 is the result TfrmUpdate gives for "Tak"; any other answer opens nothing.
    if (FHost.ShowUpdateDialog() == 6) FHost.OpenDownloadPage();
  };

  // FormCreate: the main window works again until the dialog shows; the boxes mirror its.
  FHost.SetMainWindowEnabled(true);
  FillBox(cbLanguage, FHost.LanguageNames(), FHost.LanguageIndex());
  FillBox(swgl, FHost.SkinNames(), FHost.SkinIndex());
}

TfrmWelcome::~TfrmWelcome() {
  // The check can outlive the dialog, and its handler captures this. A reply that arrives later
  // must not call into a destroyed dialog.
  FCheck.OnNewerVersion = nullptr;
}

void TfrmWelcome::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  if (!Event->spontaneous()) FormShow();
}

void TfrmWelcome::closeEvent(QCloseEvent *Event) {
  // Closing the dialog while it shows rejects it, which ends it in done; closed once hidden
  // (CloseThen), it ends here.
  const bool Showing = isVisible();
  // Visibility is read before this call because rejecting hides the dialog. Asked afterwards, both
  // cases would look hidden and FormClose would run a second time after done.
  QDialog::closeEvent(Event);
  if (Event->isAccepted() && !Showing) FormClose();
}

// Accepting and rejecting, including by Escape, both end here, so the clean-up hangs on this one
// method.
void TfrmWelcome::done(int Result) {
  QDialog::done(Result);
  FormClose();
}

void TfrmWelcome::FormClose() {
  // A timer still pending would start the update check, and perhaps its dialog, after the welcome
  // dialog has closed.
  Timer1->stop();
  FHost.ApplySkinBackground();
  FHost.SetMainWindowEnabled(true);
}

void TfrmWelcome::FormShow() {
  // The constructor filled the boxes already, but the host's language or skin may have changed
  // before this showing.
  FillBox(cbLanguage, FHost.LanguageNames(), FHost.LanguageIndex());
  FillBox(swgl, FHost.SkinNames(), FHost.SkinIndex());
  SkinPaint();
  // Must be paired with FormClose, or the main window stays disabled.
  FHost.SetMainWindowEnabled(false);
  SetTexts();
  FillRecent();
}

// Takes each text from the host and falls back to English when the host gives an empty one. It
// runs on each showing and after each language choice.
void TfrmWelcome::SetTexts() {
  setWindowTitle(OrDefault(FHost.ActionHint(QStringLiteral("acFileNew")), QStringLiteral("New")));
  sBitBtn1->setText(OrDefault(FHost.Translate(QStringLiteral("strDesignWizard")), QStringLiteral("Design wizard")));
  sBitBtn2->setText(OrDefault(FHost.ActionHint(QStringLiteral("acFileOpen")), QStringLiteral("Open")));
  sBitBtn3->setText(OrDefault(FHost.Translate(QStringLiteral("strBackToEditor")), QStringLiteral("Back to editor")));
  sRecent1->setText(OrDefault(FHost.Translate(QStringLiteral("strRecent")), QStringLiteral("Recent projects")));
  sLabel1->setText(OrDefault(FHost.LabelText(QStringLiteral("lbLanguage")), QStringLiteral("Language:")));
  sLabel2->setText(OrDefault(FHost.LabelText(QStringLiteral("lbSkin")), QStringLiteral("Themes:")));
}

// Rebuilds both lists from one copy of the host's list. The name list gets every project, the grid
// only the first ThumbnailCount, in the same order, so row numbers agree.
void TfrmWelcome::FillRecent() {
  FRecent = FHost.RecentProjects();
  history->clear();
  ImageEnMView1->setUpdatesEnabled(false);
  ImageEnMView1->clear();
  const QString noImage = FHost.NoImageFile();
  for (int i = 0; i < FRecent.size(); ++i) {
    const QFileInfo file(FRecent[i]);
    history->addItem(file.fileName());
    if (i >= ThumbnailCount) continue;
    const QImage picture = ProjectPreview(FRecent[i], noImage, QSize(ThumbWidth, ThumbHeight));
    // The item is added even when no picture could be made; skipping it would shift the later rows
    // away from their FRecent indexes.
    auto *item = new QListWidgetItem(file.completeBaseName(), ImageEnMView1);
    item->setToolTip(FRecent[i]);
    if (!picture.isNull())
      item->setIcon(QPixmap::fromImage(picture.scaled(ThumbWidth, ThumbHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
  ImageEnMView1->setUpdatesEnabled(true);
}

// Takes the colours from the application palette, so it has to run after a skin change, and hands
// them to the host.
void TfrmWelcome::SkinPaint() {
  const QPalette palette = QApplication::palette();
  SkinBackgroundColor = palette.color(QPalette::Window);
  SkinTextColor = palette.color(QPalette::WindowText);
  ImageEnMView1->setStyleSheet(QStringLiteral("QListWidget#ImageEnMView1 { background-color: %1; color: %2; }")
                                   .arg(SkinBackgroundColor.name(), SkinTextColor.name()));
  FHost.ApplySkinColors(SkinBackgroundColor, SkinTextColor);
  sCheckAuto1->setChecked(FHost.AutoUpdate());
  FHost.ApplySkinBackground();
  // A skin change restarts the timer too; once the check has run, TVersionCheck ignores the
  // repeated call.
  Timer1->start();
}

void TfrmWelcome::CheckForUpdate() {
  Timer1->stop();
  // With the setting off this still counts as the run's check, so ticking the box later takes
  // effect only in the next program run.
  FCheck.CheckForUpdate(FHost.AutoUpdate(), FHost.UpdateServer());
}

void TfrmWelcome::CloseThen(int DelayMs, std::function<void()> Then) {
  // Hiding first makes closeEvent see a hidden dialog and call FormClose itself, so the main
  // window is enabled before Then runs. Even with a delay of 0, Then waits for the event loop,
  // after the click handler has returned. The timer is bound to this, so destroying the dialog
  // earlier drops the action.
  hide();
  close();
  QTimer::singleShot(DelayMs, this, std::move(Then));
}

void TfrmWelcome::historyClick(int Index) {
  if (Index < 0 || Index >= FRecent.size()) return;
  // The host gets the index, not the path, so its list must still have the order FillRecent read.
  CloseThen(0, [this, Index] { FHost.OpenRecent(Index); });
}

void TfrmWelcome::historyMouseMove(int Index) {
  if (Index < 0 || Index >= FRecent.size()) return;
  const QString jpeg = BesideJpeg(FRecent[Index]);
  // Without a picture file beside the project, the preview of the last project pointed at stays.
  if (!QFileInfo(jpeg).isFile()) return;
  const QImage picture = LoadPreviewPicture(jpeg, Image1->size());
  if (!picture.isNull())
    Image1->setPixmap(QPixmap::fromImage(picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TfrmWelcome::ImageEnMView1ImageSelect(int Index) {
  // The grid may hold fewer rows than FRecent has projects, so the smaller count is the limit.
  if (Index < 0 || Index >= std::min<qsizetype>(FRecent.size(), ThumbnailCount)) return;
  CloseThen(250, [this, Index] { FHost.OpenRecent(Index); });
}

void TfrmWelcome::sBitBtn1Click() {
  CloseThen(0, [this] { FHost.ShowWizard(); });
}

void TfrmWelcome::sBitBtn2Click() {
  CloseThen(0, [this] { FHost.OpenProject(); });
}

void TfrmWelcome::sBitBtn3Click() {
  CloseThen(0, [this] { FHost.BackToEditor(); });
}

void TfrmWelcome::cbLanguageChange(int Index) {
  // An index of -1 means no selection. Choosing the current language again changes nothing in the
  // host, but the texts are still read anew.
  if (Index >= 0 && Index != FHost.LanguageIndex()) FHost.ChangeLanguage(Index);
  SetTexts();
}

void TfrmWelcome::swglChange(int Index) {
  if (Index >= 0 && Index != FHost.SkinIndex()) FHost.ChangeSkin(Index);
  // Comes after ChangeSkin so that the colours are read from the palette as that call leaves it.
  SkinPaint();
}
