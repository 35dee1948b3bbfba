// The web export dialog.

#include "output/exportweb.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "output/outputdialogs.h"
#include "output/outputservices.h"
#include "output/pagerender.h"
#include "platform/core/savefile.h"
#include "platform/imaging/jpegcodec.h"
#include "platform/imaging/resample.h"
#include "platform/ui/limitspin.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Previews a document page beside the JPEG made from it and saves that JPEG. ShowExportWeb runs
// Execute, which puts FormShow before the modal loop and FormCloseQuery after it. RenderSource
// draws the page into FSource; UpdateJpegPreview scales FSource to the chosen size, encodes it
// into FEncoded and decodes that into FResult for display. A page change runs both steps, while a
// size or quality change repeats only the second. The width and height handlers set each other's
// control, and FGuard keeps that from starting the other handler.
constexpr int SourceDpi = 300;

} // namespace

TfrmExport::TfrmExport(TOutputServices &Services, TOutputDialogs &Dialogs, QWidget *Parent)
    : QDialog(Parent), FServices(Services), FDialogs(Dialogs) {
  setObjectName(QStringLiteral("frmExport"));
  setWindowTitle(QStringLiteral("Save to Web"));
  auto *layout = new QHBoxLayout(this);
  auto *side = new QVBoxLayout;
  layout->addLayout(side);
  auto *pages = new QHBoxLayout;
  sSpeedButton1 = new QToolButton(this);
  sLabelFx1 = new QLabel(this);
  sSpeedButton2 = new QToolButton(this);
  pages->addWidget(sSpeedButton1);
  pages->addWidget(sLabelFx1, 1, Qt::AlignCenter);
  pages->addWidget(sSpeedButton2);
  side->addLayout(pages);
  auto *resize = new QGroupBox(QStringLiteral("Resize"), this);
  auto *form = new QFormLayout(resize);
  sdWidth = new TLimitSpinBox(resize);
  sdHeight = new TLimitSpinBox(resize);
  sdWidth->setSingleStep(10);
  sdHeight->setSingleStep(10);
  sdWidth->setMinimum(60);
  sdHeight->setMinimum(40);
  auto *widthLabel = new QLabel(QStringLiteral("Width"), resize), *heightLabel = new QLabel(QStringLiteral("Height"), resize);
  form->addRow(widthLabel, sdWidth);
  form->addRow(heightLabel, sdHeight);
  squ1 = new QSlider(Qt::Horizontal, resize);
  squ1->setRange(0, 100);
  squ1->setSingleStep(10);
  squ1->setPageStep(10);
  squ1->setTickInterval(10);
  squ1->setTickPosition(QSlider::TicksBelow);
  squal1 = new QLabel(resize);
  form->addRow(squ1, squal1);
  sLSize1 = new QLabel(QStringLiteral("Current Size :"), resize);
  sroz1 = new QLabel(QStringLiteral("File Size :"), resize);
  form->addRow(sLSize1);
  form->addRow(sroz1);
  side->addWidget(resize);
  side->addStretch(1);
  sBitBtn1 = new QPushButton(QStringLiteral("Save"), this);
  sBitBtn2 = new QPushButton(QStringLiteral("Close"), this);
  side->addWidget(sBitBtn1);
  side->addWidget(sBitBtn2);
  // The rendered page beside the compressed result; the result follows the source's scrolling.
  impreview1 = new QLabel(this);
  impreview2 = new QLabel(this);
  FSourceScroll = new QScrollArea(this);
  FSourceScroll->setWidget(impreview1);
  FSourceScroll->setMinimumSize(360, 360);
  auto *scroll = new QScrollArea(this);
  FResultScroll = scroll;
  scroll->setWidget(impreview2);
  scroll->setMinimumSize(360, 360);
  layout->addWidget(FSourceScroll, 1);
  layout->addWidget(scroll, 1);
  // Following goes one way: scrolling the result by hand does not move the source.
  connect(FSourceScroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { FollowSourceScroll(); });
  connect(FSourceScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FollowSourceScroll(); });

  // FormCreate.
  FPageIndex = std::max(0, FServices.Document().CurrentPageIndex());
  UpdatePageButtons();
  FGuard = true;
  int pw = 0, ph = 0;
  SourceSizes(pw, ph);
  // The maximum is kept at or above the minimum set earlier, because QSpinBox lowers its minimum
  // to a smaller maximum. Without a page pw and ph are 0, and the limits become 60 and 40.
  sdWidth->setMaximum(std::max(60, pw));
  // Each side is halved on its own from 1000 pixels up. A source of 2480 x 3508 starts at 1240 x
  // 1754, but 800 x 1200 starts at 800 x 600, out of proportion until RenderSource corrects the
  // height.
  sdWidth->setValue(pw < 1000 ? pw : pw / 2);
  sdHeight->setMaximum(std::max(40, ph));
  sdHeight->setValue(ph < 1000 ? ph : ph / 2);
  squ1->setValue(FServices.OutputSettings().ResizeQuality);
  squal1->clear();
  for (QScrollArea *view : {FSourceScroll, FResultScroll})
    view->setStyleSheet(QStringLiteral("background: %1").arg(FServices.SkinBackgroundColor().name()));
  impreview2->hide();
  FGuard = false;

  // Connected only after the starting values are in, so filling the controls starts no encoding.
  connect(sdWidth, &QSpinBox::valueChanged, this, [this] { sdWidthChange(); });
  connect(sdHeight, &QSpinBox::valueChanged, this, [this] { sdHeightChange(); });
  connect(squ1, &QSlider::valueChanged, this, [this] { squ1Change(); });
  connect(sSpeedButton1, &QToolButton::clicked, this, [this] { sSpeedButton1Click(); });
  connect(sSpeedButton2, &QToolButton::clicked, this, [this] { sSpeedButton2Click(); });
  connect(sBitBtn1, &QPushButton::clicked, this, [this] { sBitBtn1Click(); });
  connect(sBitBtn2, &QPushButton::clicked, this, [this] { close(); });
  // The page label shows a value, not a caption: it stays unnamed. The two size labels show
  // their translated captions as prefixes of the values.
  impreview1->setObjectName(QStringLiteral("impreview1"));
  impreview2->setObjectName(QStringLiteral("impreview2"));
  NameControls({{resize, "sGroupBox1"}, {widthLabel, "sLabel1"}, {heightLabel, "sLabel2"}, {sBitBtn1, "sBitBtn1"},
                {sBitBtn2, "sBitBtn2"}, {sLSize1, "sLSize1"}, {sroz1, "sroz1"}});
  FServices.TranslateForm(this);
  // Read after translation and before a value is appended: RenderSource and UpdateJpegPreview
  // rebuild the whole label text from these prefixes each time.
  FSizePrefix = sLSize1->text();
  FFilePrefix = sroz1->text();
}

// Covers a form destroyed after FormShow without FormCloseQuery; otherwise the document's undo
// would stay suspended.
TfrmExport::~TfrmExport() {
  if (FUndoSuspended) FServices.Document().ResumeUndo();
}

// Gives 0 x 0 when there is no current page, which RenderSource takes as nothing to draw.
void TfrmExport::SourceSizes(int &Width, int &Height) const {
  TdtpPage *page = FServices.Document().GetCurrentPage();
  Width = page ? PagePixels(page->DocWidth(), SourceDpi) : 0;
  Height = page ? PagePixels(page->DocHeight(), SourceDpi) : 0;
}

void TfrmExport::UpdatePageButtons() {
  const int count = FServices.Document().PageCount();
  sLabelFx1->setText(QString::number(FPageIndex + 1));
  sSpeedButton1->setEnabled(FPageIndex > 0);
  // With no pages count - 1 is -1, so this button is disabled too.
  sSpeedButton2->setEnabled(FPageIndex < count - 1);
  const QString prev = FServices.ActionCaption(QStringLiteral("acPagePrev"));
  const QString next = FServices.ActionCaption(QStringLiteral("acPageNext"));
  sSpeedButton1->setText(prev.isEmpty() ? QStringLiteral("Front") : prev);
  sSpeedButton2->setText(next.isEmpty() ? QStringLiteral("Back") : next);
}

int TfrmExport::Execute() {
  FormShow();
  const int result = exec();
  FormCloseQuery();
  return result;
}

// The flag pairs one SuspendUndo with one ResumeUndo, even if this runs twice. Rendering waits
// until here, so constructing the form draws no page.
void TfrmExport::FormShow() {
  if (!FUndoSuspended) FServices.Document().SuspendUndo();
  FUndoSuspended = true;
  impreview2->show();
  RenderSource();
}

// Runs after exec() has returned, so it cannot keep the dialog open. It frees the pictures and
// stores the controls' values; of these the constructor takes back only the quality.
void TfrmExport::FormCloseQuery() {
  FSource.Delete();
  FResult = QImage();
  impreview1->clear();
  impreview2->clear();
  if (FUndoSuspended) FServices.Document().ResumeUndo();
  FUndoSuspended = false;
  TOutputSettings &s = FServices.OutputSettings();
  s.ResizeWidth = sdWidth->value();
  s.ResizeHeight = sdHeight->value();
  s.ResizeQuality = squ1->value();
}

void TfrmExport::RenderSource() {
  TdtpDocument &doc = FServices.Document();
  int pw = 0, ph = 0;
  SourceSizes(pw, ph);
  TdtpPage *page = doc.Pages(FPageIndex);
  // Leaving here also protects the division by pw below.
  if (!page || pw <= 0 || ph <= 0) return;
  FSource = RenderPageOnWhite(*page, pw, ph, true);
  impreview1->setPixmap(QPixmap::fromImage(FSource.AsQImage()));
  // A QScrollArea does not resize its widget by default, so the label must take the picture's size
  // itself for the scroll range to cover it.
  impreview1->resize(FSource.Width(), FSource.Height());
  sLSize1->setText(FSizePrefix + QStringLiteral(" %1 x %2").arg(pw).arg(ph));
  // The width leads and the height follows the page's proportions: for 800 x 1200 a width of 800
  // turns a height of 600 into 1200. FGuard is off when the dialog opens, so a changed height also
  // runs sdHeightChange, which works out the same width of 800 again.
  sdHeight->setValue(qRound(double(sdWidth->value()) * ph / pw));
  squal1->setText(QString::number(squ1->value()) + QStringLiteral("%"));
  FGuard = true;
  UpdateJpegPreview();
  FGuard = false;
}

void TfrmExport::UpdateJpegPreview() {
  if (FSource.Empty()) return;
  // The cursor is put back on the last line, so a return added in between would leave it changed.
  FServices.SetScreenCursor(-11);
  const int w = sdWidth->value(), h = sdHeight->value();
  TBitmap32 resized;
  const TBitmap32 *picture = &FSource;
  // At the source's own size FSource is encoded directly, without a resampled copy.
  if (w != FSource.Width() || h != FSource.Height()) {
    ResampleLinear(FSource, resized, w, h);
    picture = &resized;
  }
  TJpegWriteSettings settings;
  // The slider goes down to 0, but the writer is given at least 1.
  settings.Quality = std::max(1, squ1->value());
  settings.Subsampling = TJpegSubsampling::jss444;
  settings.AccurateDct = true;
  settings.Density = 96;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  WriteJpeg(&buffer, *picture, settings);
  // Kept as a member because sBitBtn1Click writes these bytes without encoding again.
  FEncoded = buffer.data();
  sroz1->setText(FFilePrefix + QStringLiteral(" ") + FormatFileSize(double(FEncoded.size()), FServices.UIFormatSettings()));
  // Decoded from the encoded bytes rather than taken from the resized bitmap, so the preview shows
  // the losses of the compression.
  FResult = QImage::fromData(FEncoded, "JPEG");
  impreview2->setPixmap(QPixmap::fromImage(FResult));
  impreview2->resize(FResult.size());
  // The new label size can change the scroll range, so the source's position is applied again.
  FollowSourceScroll();
  sLSize1->setText(FSizePrefix + QStringLiteral(" %1 x %2").arg(FResult.width()).arg(FResult.height()));
  FServices.SetScreenCursor(0);
}

void TfrmExport::FollowSourceScroll() {
  // Positions are copied in pixels, not in proportion, and a scroll bar clamps what it is given: a
  // source at 900 leaves a result whose range ends at 600 standing at 600.
  FResultScroll->horizontalScrollBar()->setValue(FSourceScroll->horizontalScrollBar()->value());
  FResultScroll->verticalScrollBar()->setValue(FSourceScroll->verticalScrollBar()->value());
}

QString TfrmExport::FormatFileSize(double Bytes, const QLocale &Locale) {
  static const char *const Units[] = {"B", "kB", "MB", "GB", "TB"};
  double x = Bytes;
  int i = 0;
  // 1536 bytes become 1.50 kB and 1048576 become 1.00 MB. The limit of 4 keeps i inside Units, so
  // larger sizes stay in TB.
  while (i < 4 && x >= 1024) {
    x /= 1024;
    ++i;
  }
  QLocale l = Locale;
  // Turns digit grouping on even if the given locale omits it. It shows from 1000 to just below
  // 1024 of a unit, as in 1,023.00 B with English separators.
  l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
  return l.toString(x, 'f', 2) + QStringLiteral(" ") + QString::fromLatin1(Units[i]);
}

QString TfrmExport::FileSizeText() const { return sroz1->text(); }
QString TfrmExport::SizeText() const { return sLSize1->text(); }

void TfrmExport::sdWidthChange() {
  if (FGuard || FSource.Empty()) return;
  FGuard = true;
  if (sdWidth->value() > sdWidth->maximum()) sdWidth->setValue(sdWidth->maximum());
  // Proportions come from the rendered picture, not from the previous values, so rounding does not
  // build up. With a 2480 x 3508 source a width of 1000 gives 1414.5, rounded to 1415.
  sdHeight->setValue(qRound(double(sdWidth->value()) * FSource.Height() / FSource.Width()));
  UpdateJpegPreview();
  FGuard = false;
}

void TfrmExport::sdHeightChange() {
  if (FGuard || FSource.Empty()) return;
  FGuard = true;
  // The reverse of sdWidthChange: with the same source a height of 1000 gives a width of 707.
  sdWidth->setValue(qRound(double(sdHeight->value()) * FSource.Width() / FSource.Height()));
  UpdateJpegPreview();
  FGuard = false;
}

// The size is unchanged, so only the encoding is repeated; without a source UpdateJpegPreview
// returns at once.
void TfrmExport::squ1Change() {
  if (FGuard) return;
  FGuard = true;
  UpdateJpegPreview();
  squal1->setText(QString::number(squ1->value()) + QStringLiteral("%"));
  FGuard = false;
}

void TfrmExport::sSpeedButton1Click() {
  // Stops at the first page instead of wrapping round. The chosen width carries over to the page
  // shown next.
  if (FPageIndex > 0) --FPageIndex;
  UpdatePageButtons();
  RenderSource();
}

void TfrmExport::sSpeedButton2Click() {
  if (FPageIndex < FServices.Document().PageCount() - 1) ++FPageIndex;
  UpdatePageButtons();
  RenderSource();
}

bool TfrmExport::sBitBtn1Click() {
  if (FEncoded.isEmpty()) return false;
  TSavePictureRequest request;
  request.Title = windowTitle();
  request.Filter = QStringLiteral("JPEG Bitmap (JPG)|*.jpg");
  request.FilterIndex = 1;
  request.DefaultExtension = QStringLiteral(".jpg");
  request.StartFolder = FServices.DocumentsFolder();
  request.Advanced = false;
  if (!FDialogs.SavePicture(this, request)) return false;
  // Remembered before the write, so the folder is kept even if writing fails. absolutePath() has
  // no closing slash, which the services' folders must have.
  FServices.SetDocumentsFolder(QFileInfo(request.FileName).absolutePath() + QStringLiteral("/"));
  // The bytes whose size the dialog shows, as they were measured.
  QSaveFile file(request.FileName);
  // QSaveFile writes to a temporary file until it is committed, so a failed open or a short write
  // leaves an existing file of that name as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(FEncoded) != FEncoded.size() || !CommitSaveFile(file)) {
    FServices.LocalizedMessageDlg(QStringLiteral("Cannot write %1").arg(request.FileName), TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}

void ShowExportWeb(TOutputServices &Services, TOutputDialogs &Dialogs) {
  {
    // The inner block destroys the form before the main window is repainted.
    TfrmExport form(Services, Dialogs, Services.MainWindow());
    form.Execute();
  }
  Services.RepaintMainWindow();
}
