// The print preview and the print run.

#include "output/printpreview.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "output/iccprofiles.h"
#include "output/outputdialogs.h"
#include "output/outputservices.h"
#include "output/pagerender.h"
#include "output/printerservice.h"
#include "output/printproof.h"
#include "output/printersetup.h"
#include "platform/core/folders.h"
#include "platform/print/outputcanvas.h"
#include "platform/ui/limitspin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPolygonF>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Shows the print dialog with a picture of the sheet, runs the print job over a range of pages,
// and prints the current page without that dialog. The handlers for printer, margins and fit store
// the choice in the shared output settings and then call UpdatePreview, which reads settings and
// printer back, renders one page into a bitmap and hands it to the view with its bar texts.
// Preview and print run build their geometry from the same GeometryInput, so they agree on margins
// and fit. The placeholder text below marks a label without a value, and Print stays disabled
// while either label shows it.
const QString NoneLabel = QStringLiteral("...");

} // namespace

// ---- Preview view ---------------------------------------------------------------------

TPrintPreviewView::TPrintPreviewView(QWidget *Parent) : QWidget(Parent), Background(Qt::lightGray) {
  setMinimumSize(320, 360);
}

// Takes the bar texts in the order sheet width, sheet height, page width, page height, which
// paintEvent relies on. PageBox is in pixels of Image, not of the widget.
void TPrintPreviewView::SetPicture(const QImage &Image, const TRect &PageBox, const QString Bars[4]) {
  FImage = Image;
  FPageBox = PageBox;
  for (int i = 0; i < 4; ++i)
    FBars[i] = Bars[i];
  update();
}

void TPrintPreviewView::Clear() {
  FImage = QImage();
  update();
}

void TPrintPreviewView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Background);
  if (FImage.isNull()) return;
  // Room for the sheet bars above and left of the picture.
  const QRectF area = QRectF(rect()).adjusted(44, 44, -24, -24);
  if (area.width() <= 0 || area.height() <= 0) return;
  // One scale for both directions keeps the sheet's proportions; a bitmap smaller than the area is
  // enlarged.
  const double s = std::min(area.width() / FImage.width(), area.height() / FImage.height());
  const QSizeF size(FImage.width() * s, FImage.height() * s);
  const QRectF sheet(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
                     size.width(), size.height());
  // A soft drop shadow around the sheet, darker towards it.
  p.setPen(Qt::NoPen);
  // Eight nearly transparent rectangles lie on top of each other, the largest first. Near the
  // sheet they all overlap and add up, at the rim only one shows. They reach 3 pixels further to
  // the right and bottom, and the picture drawn afterwards covers the middle.
  for (int i = 8; i > 0; --i) {
    p.setBrush(QColor(0, 0, 0, 10));
    p.drawRoundedRect(sheet.adjusted(-i + 2, -i + 2, i + 1, i + 1), i, i);
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(sheet, FImage);
  // The page box goes from bitmap to widget pixels with the same scale and origin as the picture,
  // so it stays on the drawn page at any window size.
  const QRectF box(sheet.left() + FPageBox.Left * s, sheet.top() + FPageBox.Top * s, FPageBox.Width() * s,
                   FPageBox.Height() * s);
  // Dimension lines: a line with an arrow head at each end and the length above it.
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(90, 90, 90);
  // Along must be a unit vector pointing outwards, since 7 and 3 are the head's length and half
  // width in pixels. Tip (100, 50) with Along (1, 0) gives the corners (100, 50), (93, 53) and
  // (93, 47). The pen is switched off here, so the bars set it again before their text.
  auto arrow = [&](QPointF Tip, QPointF Along) {
    const QPointF side(-Along.y(), Along.x());
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(QPolygonF({Tip, Tip - Along * 7 + side * 3, Tip - Along * 7 - side * 3}));
  };
  auto hbar = [&](double x1, double x2, double y, const QString &text) {
    p.setPen(ink);
    // The line stops 6 pixels short of each end, under the 7 pixel heads, so it neither blunts the
    // tips nor leaves a gap.
    p.drawLine(QPointF(x1 + 6, y), QPointF(x2 - 6, y));
    arrow(QPointF(x1, y), QPointF(-1, 0));
    arrow(QPointF(x2, y), QPointF(1, 0));
    p.setPen(ink);
    p.drawText(QRectF(x1, y - 16, x2 - x1, 14), Qt::AlignCenter, text);
  };
  auto vbar = [&](double y1, double y2, double x, const QString &text) {
    p.setPen(ink);
    p.drawLine(QPointF(x, y1 + 6), QPointF(x, y2 - 6));
    arrow(QPointF(x, y1), QPointF(0, -1));
    arrow(QPointF(x, y2), QPointF(0, 1));
    p.setPen(ink);
    p.save();
    // The origin moves to the middle of the bar before the turn, so the text reads upwards. In the
    // turned system the bar's height is the text's width, hence the rectangle from -(y2 - y1) / 2;
    // restore keeps the turn away from later drawing.
    p.translate(x - 4, (y1 + y2) / 2);
    p.rotate(-90);
    p.drawText(QRectF(-(y2 - y1) / 2, -12, y2 - y1, 14), Qt::AlignCenter, text);
    p.restore();
  };
  // The sheet bars stand off by a distance that grows with the scale: at 0.5 it is 33 x 0.5 + 6 =
  // 22.5 pixels.
  hbar(sheet.left(), sheet.right(), sheet.top() - 33 * s - 6, FBars[0]);
  vbar(sheet.top(), sheet.bottom(), sheet.left() - 33 * s - 6, FBars[1]);
  // The page bars keep a fixed 19 pixels from the page box, within the 24 pixel border even when
  // the page reaches the sheet's edge. Around a smaller page they are drawn over the sheet itself.
  hbar(box.left(), box.right(), box.bottom() + 3 + 16, FBars[2]);
  vbar(box.top(), box.bottom(), box.right() + 3 + 16, FBars[3]);
}

// ---- Dialog ---------------------------------------------------------------------------

TfrmPrint::TfrmPrint(TOutputServices &Services, TPrinterService &Printers, TIccProfileCatalog &Profiles,
                     TOutputDialogs &Dialogs, QWidget *Parent)
    : QDialog(Parent), FServices(Services), FPrinters(Printers), FProfiles(Profiles), FDialogs(Dialogs) {
  setObjectName(QStringLiteral("frmPrint"));
  setWindowTitle(QStringLiteral("Print"));
  // A reference to the live settings, so the corrected printer index below is stored there at
  // once.
  TOutputSettings &s = FServices.OutputSettings();
  auto *layout = new QHBoxLayout(this);
  auto *side = new QVBoxLayout;
  layout->addLayout(side);

  auto *printerRow = new QHBoxLayout;
  labprinter1 = new QLabel(NoneLabel, this);
  sSpeedButton1 = new QToolButton(this);
  sSpeedButton1->setText(QStringLiteral("Printer"));
  sSpeedButton2 = new QToolButton(this);
  sSpeedButton2->setText(QStringLiteral("Settings"));
  printerRow->addWidget(labprinter1, 1);
  printerRow->addWidget(sSpeedButton1);
  printerRow->addWidget(sSpeedButton2);
  side->addLayout(printerRow);
  labust1 = new QLabel(NoneLabel, this);
  side->addWidget(labust1);

  auto *margins = new QGroupBox(QStringLiteral("Margins (mm)"), this);
  auto *mg = new QGridLayout(margins);
  sdx1 = new TLimitDoubleSpinBox(margins);
  sdy1 = new TLimitDoubleSpinBox(margins);
  for (QDoubleSpinBox *b : {sdx1, sdy1}) {
    b->setRange(-20, 20);
    b->setSingleStep(0.5);
    b->setDecimals(2);
  }
  auto *left = new QLabel(QStringLiteral("Left"), margins), *top = new QLabel(QStringLiteral("Top"), margins);
  mg->addWidget(left, 0, 0);
  mg->addWidget(sdx1, 0, 1);
  mg->addWidget(top, 1, 0);
  mg->addWidget(sdy1, 1, 1);
  supdate1 = new QPushButton(QStringLiteral("Update"), margins);
  // Enabled by the first margin edit after the dialog is shown, and disabled again once the
  // margins are taken over.
  supdate1->setEnabled(false);
  mg->addWidget(supdate1, 2, 1);
  side->addWidget(margins);

  sDopasuj1 = new QCheckBox(QStringLiteral("Dopasuj do formatu papieru"), this);
  side->addWidget(sDopasuj1);

  auto *cms = new QGroupBox(QStringLiteral("Color management"), this);
  sGroupBox2 = cms;
  auto *cl = new QVBoxLayout(cms);
  sEnabledCmyk1 = new QCheckBox(QStringLiteral("Enable"), cms);
  scmykprofil = new QComboBox(cms);
  scmykprofil->setObjectName(QStringLiteral("scmykprofil"));
  auto *intent = new QGroupBox(cms);
  sRadioIntent1 = intent;
  auto *il = new QVBoxLayout(intent);
  FIntent[0] = new QRadioButton(QStringLiteral("Perceptual"), intent);
  FIntent[1] = new QRadioButton(QStringLiteral("Relative colorimetric"), intent);
  il->addWidget(FIntent[0]);
  il->addWidget(FIntent[1]);
  cl->addWidget(sEnabledCmyk1);
  cl->addWidget(scmykprofil);
  cl->addWidget(intent);
  side->addWidget(cms);

  auto *pageRow = new QHBoxLayout;
  sSpeedButton4 = new QToolButton(this);
  sSpeedButton4->setToolTip(QStringLiteral("Go to previous page"));
  sLabelFx1 = new QLabel(this);
  sSpeedButton5 = new QToolButton(this);
  sSpeedButton5->setToolTip(QStringLiteral("Go to next page"));
  pageRow->addWidget(sSpeedButton4);
  pageRow->addWidget(sLabelFx1, 1, Qt::AlignCenter);
  pageRow->addWidget(sSpeedButton5);
  side->addLayout(pageRow);

  sg1 = new QProgressBar(this);
  sg1->setTextVisible(false);
  side->addWidget(sg1);
  side->addStretch(1);
  auto *buttons = new QHBoxLayout;
  sSpeedButton3 = new QToolButton(this);
  sSpeedButton3->setText(QStringLiteral("Save"));
  sBitBtn6 = new QPushButton(QStringLiteral("Print"), this);
  sBitBtn1 = new QPushButton(QStringLiteral("Close"), this);
  buttons->addWidget(sSpeedButton3);
  buttons->addWidget(sBitBtn6);
  buttons->addWidget(sBitBtn1);
  side->addLayout(buttons);

  impreview1 = new TPrintPreviewView(this);
  impreview1->hide();
  layout->addWidget(impreview1, 1);

  // A stored printer index outside the list gives way to the system's current printer.
  if (s.printerdefault < 0 || s.printerdefault >= FPrinters.Printers().size())
    s.printerdefault = FPrinters.PrinterIndex();
  else
    FPrinters.SetPrinterIndex(s.printerdefault);
  printers1 = new QMenu(this);
  // Each entry keeps its own index by value. It refers to the printer list as it stands now;
  // SelectPrinter ignores an index that has fallen out of range.
  for (int i = 0; i < FPrinters.Printers().size(); ++i) {
    QAction *a = printers1->addAction(FPrinters.Printers()[i]);
    a->setObjectName(QStringLiteral("printerpopupmenu%1").arg(i));
    connect(a, &QAction::triggered, this, [this, i] { SelectPrinter(i); });
  }
  // The margins are filled in before the signals are connected, so loading them does not count as
  // an edit.
  sdx1->setValue(s.marginx);
  sdy1->setValue(s.marginy);
  sDopasuj1->setChecked(s.AdjustPrinter);
  FPageIndex = std::max(0, FServices.Document().CurrentPageIndex());
  UpdatePageButtons();
  // The visible text is the description, while the item data carries the text that the settings
  // store and that btnPrintClick turns into a path.
  for (const TIccProfileItem &i : FProfiles.Items(TIccProfileKind::ipkPrinter))
    scmykprofil->addItem(QStringLiteral(" ") + i.Description, i.Text());

  connect(sSpeedButton1, &QToolButton::clicked, this,
          [this] { printers1->popup(sSpeedButton1->mapToGlobal(QPoint(0, sSpeedButton1->height()))); });
  connect(sSpeedButton2, &QToolButton::clicked, this, [this] { sSpeedButton2Click(); });
  connect(sSpeedButton3, &QToolButton::clicked, this, [this] {
    if (QMenu *m = FServices.SaveAsMenu()) m->popup(sSpeedButton3->mapToGlobal(QPoint(0, sSpeedButton3->height())));
  });
  connect(sSpeedButton4, &QToolButton::clicked, this, [this] { sSpeedButton4Click(); });
  connect(sSpeedButton5, &QToolButton::clicked, this, [this] { sSpeedButton5Click(); });
  // Before FormShow sets FShowing a change leaves the button as it is; afterwards any change
  // enables it.
  connect(sdx1, &QDoubleSpinBox::valueChanged, this, [this] { supdate1->setEnabled(FShowing || supdate1->isEnabled()); });
  connect(sdy1, &QDoubleSpinBox::valueChanged, this, [this] { supdate1->setEnabled(FShowing || supdate1->isEnabled()); });
  connect(supdate1, &QPushButton::clicked, this, [this] { supdate1Click(); });
  // The check boxes use clicked rather than toggled, so setChecked from code does not run their
  // handlers; FormShow calls the colour handler itself for that reason.
  connect(sDopasuj1, &QCheckBox::clicked, this, [this] { sDopasuj1Click(); });
  connect(sEnabledCmyk1, &QCheckBox::clicked, this, [this] { sEnabledCmyk1Click(); });
  connect(sBitBtn6, &QPushButton::clicked, this, [this] { btnPrintClick(); });
  connect(sBitBtn1, &QPushButton::clicked, this, [this] { close(); });
  // The printer, settings and page labels show values, not captions: they stay unnamed.
  NameControls({{sSpeedButton1, "sSpeedButton1"}, {sSpeedButton2, "sSpeedButton2"}, {margins, "sGroupBox1"},
                {left, "sLabel1"}, {top, "sLabel2"}, {supdate1, "supdate1"}, {sDopasuj1, "sDopasuj1"},
                {sGroupBox2, "sGroupBox2"}, {sEnabledCmyk1, "sEnabledCmyk1"}, {sSpeedButton3, "sSpeedButton3"},
                {sSpeedButton4, "sSpeedButton4"}, {sSpeedButton5, "sSpeedButton5"}, {sBitBtn6, "sBitBtn6"},
                {sBitBtn1, "sBitBtn1"}});
  // Comes last, when all the controls exist and have been given their names.
  FServices.TranslateForm(this);
}

TfrmPrint::~TfrmPrint() = default;

// The closing step runs after exec returns, whichever button ended the dialog, so the colour
// choices are stored even when nothing was printed.
int TfrmPrint::Execute() {
  FormShow();
  const int result = exec();
  FormCloseQuery();
  return result;
}

void TfrmPrint::FormShow() {
  const TOutputSettings &s = FServices.OutputSettings();
  // findData returns -1 for a stored profile that is not in the list. The box then has no
  // selection, and printing with colour management asks for a profile.
  scmykprofil->setCurrentIndex(scmykprofil->findData(s.DestPrintProfile));
  FIntent[s.IntentPrint == 1 ? 1 : 0]->setChecked(true);
  sEnabledCmyk1->setChecked(s.EnableColorMgmt);
  sEnabledCmyk1Click();
  impreview1->Background = FServices.SkinBackgroundColor();
  const QString save = FServices.ActionCaption(QStringLiteral("acFileSave"));
  // Set after the constructor's translation, so the main program's caption for saving wins over
  // the form's own text; an empty caption leaves that text.
  if (!save.isEmpty()) sSpeedButton3->setText(save);
  FServices.Document().SuspendUndo();
  FShowing = true;
  impreview1->show();
  // Fills both labels and draws the first preview. Without a valid index the placeholders stay,
  // and UpdatePrintEnabled below keeps Print disabled.
  if (s.printerdefault >= 0 && s.printerdefault < FPrinters.Printers().size()) SelectPrinter(s.printerdefault);
  UpdatePageButtons();
  UpdatePrintEnabled();
}

// Stores only the colour choices; printer, margins and fit are stored by their own handlers as
// they are applied. A margin typed in without pressing Update is therefore dropped on closing.
void TfrmPrint::FormCloseQuery() {
  TOutputSettings &s = FServices.OutputSettings();
  s.DestPrintProfile = scmykprofil->currentData().toString();
  s.IntentPrint = FIntent[1]->isChecked() ? 1 : 0;
  s.EnableColorMgmt = sEnabledCmyk1->isChecked();
  impreview1->Clear();
  FShowing = false;
}

const QImage &TfrmPrint::PreviewImage() const { return impreview1->Picture(); }
QString TfrmPrint::PrinterLabel() const { return labprinter1->text(); }
QString TfrmPrint::SettingsLabel() const { return labust1->text(); }
bool TfrmPrint::PrintEnabled() const { return sBitBtn6->isEnabled(); }

void TfrmPrint::UpdatePageButtons() {
  const int count = FServices.Document().PageCount();
  // Keeps the index valid if the page count has shrunk. With no pages it is 0, the label shows 1
  // and both buttons are disabled, as 0 < -1 fails.
  FPageIndex = std::clamp(FPageIndex, 0, std::max(0, count - 1));
  sLabelFx1->setText(QString::number(FPageIndex + 1));
  sSpeedButton4->setEnabled(FPageIndex > 0);
  sSpeedButton5->setEnabled(FPageIndex < count - 1);
  const QString prev = FServices.ActionCaption(QStringLiteral("acPagePrev"));
  const QString next = FServices.ActionCaption(QStringLiteral("acPageNext"));
  sSpeedButton4->setText(prev.isEmpty() ? QStringLiteral("Front") : prev);
  sSpeedButton5->setText(next.isEmpty() ? QStringLiteral("Back") : next);
}

// To be called after UpdatePreview, which writes the settings label; called earlier, it could
// still find the placeholder and disable the button.
void TfrmPrint::UpdatePrintEnabled() {
  sBitBtn6->setEnabled(labprinter1->text() != NoneLabel && labust1->text() != NoneLabel);
}

void TfrmPrint::ShowMessageText(const QString &Text) {
  FServices.LocalizedMessageDlg(Text, TMsgDlgType::mtInformation, mbOK);
}

// Reads the printer as it is now, so printer and paper must be set beforehand. The page size keeps
// its defaults here: UpdatePreview fills it in, and the print run passes each page's size to
// PrintRect, which does not use these fields.
TPrintGeometryInput TfrmPrint::GeometryInput() const {
  const QRect full = FPrinters.FullRect(), paint = FPrinters.PaintRect();
  TPrintGeometryInput in;
  in.Dpi = FPrinters.Dpi();
  in.PW = full.width(), in.PH = full.height();
  in.HR = paint.width(), in.VR = paint.height();
  in.OffX = paint.left(), in.OffY = paint.top();
  in.MarginX = FServices.OutputSettings().marginx;
  in.MarginY = FServices.OutputSettings().marginy;
  in.Fit = FServices.OutputSettings().AdjustPrinter;
  return in;
}

void TfrmPrint::UpdatePreview() {
  TdtpDocument &doc = FServices.Document();
  sg1->setMaximum(80);
  sg1->setValue(10);
  // The label decides which printer is previewed: it is looked up again and made current, whatever
  // was current before. A name no longer listed gives a negative index and leaves the current
  // printer in place.
  const int index = FPrinters.IndexOf(labprinter1->text());
  if (index >= 0) FPrinters.SetPrinterIndex(index);
  sg1->setValue(20);
  // The page size goes to the printer before GeometryInput reads the sheet; the other way round
  // the preview would show the sheet from before the change.
  if (TdtpPage *current = doc.GetCurrentPage()) FPrinters.ApplyPageSize(current->DocWidth(), current->DocHeight());
  sg1->setValue(30);
  TPrintGeometryInput in = GeometryInput();
  if (TdtpPage *current = doc.GetCurrentPage()) in.PageWidth = current->DocWidth(), in.PageHeight = current->DocHeight();
  FGeometry.emplace(in);
  labust1->setText(FGeometry->SettingsLabel(doc.RulerUnits(), FServices.UIFormatSettings()));
  impreview1->Clear();
  sg1->setValue(40);

  QImage image(FGeometry->BitmapWidth(), FGeometry->BitmapHeight(), QImage::Format_RGB32);
  image.fill(Qt::white);
  // QImage keeps its resolution in dots per metre: 600 dpi are 600 / 0.0254 = 23622.
  const int dpm = qRound(in.Dpi / 0.0254);
  image.setDotsPerMeterX(dpm);
  image.setDotsPerMeterY(dpm);
  sg1->setValue(50);
  // A zero bitmap size gives a null image, which cannot be painted on, and a missing page leaves
  // the sheet white. The painter lives only in this block, so it has finished before the image is
  // handed to the view.
  if (TdtpPage *page = doc.Pages(FPageIndex); page && !image.isNull()) {
    QPainter painter(&image);
    TPainterCanvas canvas(painter);
    page->RenderToDevice(canvas, FGeometry->Target(), 0, 0, false, false, false);
  }
  const float factor = FServices.DisplayUnitFactor();
  const int decimals = FServices.DisplayUnitDecimals();
  const QString suffix = FServices.DisplayUnitSuffix();
  const QLocale locale = FServices.UIFormatSettings();
  const float W = doc.PageWidth(), H = doc.PageHeight();
  const QString bars[4] = {
      TPrintGeometry::BarText(FGeometry->SheetWidthMm(), factor, decimals, suffix, locale),
      TPrintGeometry::BarText(FGeometry->SheetHeightMm(), factor, decimals, suffix, locale),
      TPrintGeometry::BarText(FGeometry->PageBarWidthMm(W, H), factor, decimals, suffix, locale),
      TPrintGeometry::BarText(FGeometry->PageBarHeightMm(W, H), factor, decimals, suffix, locale)};
  impreview1->SetPicture(image, FGeometry->PageBox(W, H), bars);
  impreview1->show();
  sg1->setValue(80);
  sg1->setValue(0);
}

void TfrmPrint::SelectPrinter(int Index) {
  if (Index < 0 || Index >= FPrinters.Printers().size()) return;
  // The label comes first, because the setup file name and the lookup in UpdatePreview both use
  // it.
  labprinter1->setText(FPrinters.Printers()[Index]);
  FPrinters.SetPrinterIndex(Index);
  // Clears the device mode before loading, so a printer without a setup file starts from its
  // defaults.
  FPrinters.ResetDeviceMode();
  FServices.OutputSettings().printerdefault = FPrinters.PrinterIndex();
  const QString file = TPrinterService::SetupFileName(FServices.SettingsFolder(), labprinter1->text());
  if (QFileInfo::exists(file)) {
    try {
      LoadPrinterSetup(FPrinters, file);
    } catch (const std::exception &) {
      // A damaged file leaves the queue's defaults.
      FPrinters.ResetDeviceMode();
      labust1->setText(NoneLabel);
    }
  } else
    labust1->setText(NoneLabel);
  UpdatePreview();
  UpdatePrintEnabled();
}

void TfrmPrint::sSpeedButton2Click() {
  const int index = FPrinters.IndexOf(labprinter1->text());
  if (index < 0) return;
  FPrinters.SetPrinterIndex(index);
  if (!FDialogs.PageSetupDialog(this, FPrinters.Printer())) return;
  // Reached only when the dialog was accepted; cancelling returns above and saves nothing.
  FPrinters.PaperChosen = true;
  repaint();
  try {
    SavePrinterSetup(FPrinters, TPrinterService::SetupFileName(FServices.SettingsFolder(), labprinter1->text()));
  } catch (const std::exception &) {
    // The settings accepted in the dialog still hold for this session although they could not be
    // written, so preview and button are refreshed before the error leaves the method.
    UpdatePreview();
    UpdatePrintEnabled();
    throw EPrinterSetup(QStringLiteral("printer config file error !!!"));
  }
  UpdatePreview();
  UpdatePrintEnabled();
}

void TfrmPrint::btnPrintClick() {
  if (labprinter1->text() == NoneLabel && labust1->text() == NoneLabel) return;
  TdtpDocument &doc = FServices.Document();
  // Declared at method level so that the colour management, once created, lasts through the page
  // loop and ends with the method.
  std::optional<TPrintColorManagement> colors;
  if (sEnabledCmyk1->isChecked()) {
    const QString profile = TIccProfileCatalog::PathOfText(scmykprofil->currentData().toString());
    if (profile.isEmpty()) {
      ShowMessageText(QStringLiteral("Choose a printer profile for colour management."));
      return;
    }
    FServices.SetScreenCursor(-11);
    colors.emplace(doc, FProfiles.SrgbPath(), profile, FIntent[1]->isChecked() ? 1 : 0);
    FServices.SetScreenCursor(0);
  }
  // Sets the progress bar back on every way out from here: early return, cancelled dialog,
  // exception or finished job.
  struct TProgressReset {
    QProgressBar *Bar;
    ~TProgressReset() { Bar->setValue(0); }
  } progressReset{sg1};
  if (!FPrinters.HasPrinters()) {
    ShowMessageText(FServices.Translate(QStringLiteral("print")));
    return;
  }
  const int count = doc.PageCount();
  int from = 0, to = 0;
  // The PDF output is offered as a file in the documents folder named after the project; the
  // print dialog lets the person change it. Without a name it would offer the folder itself.
  if (FPrinters.IsPdf() && FPrinters.Printer().outputFileName().isEmpty()) {
    QString name = SuggestedExportName(FServices.ProjectFileName());
    if (name.isEmpty()) name = QStringLiteral("Orvatia");
    FPrinters.Printer().setOutputFileName(IncludeTrailingPathDelimiter(FServices.DocumentsFolder()) + name +
                                          QStringLiteral(".pdf"));
  }
  if (!FDialogs.PrintDialog(this, FPrinters.Printer(), count, from, to)) return;
  FPrinters.Printer().setDocName(QStringLiteral("Orvatia"));
  TPrintingScope printing(doc);
  int first = 0, last = count - 1;
  // The dialog counts pages from 1, the document from 0, and zeros mean all pages. In a document
  // of 5 pages, 2 to 9 becomes first = 1 and last = 4.
  if (from > 0 && to > 0) first = std::max(0, from - 1), last = std::min(count - 1, to - 1);
  sg1->setMaximum(from > 0 && to > 0 ? to : count);
  // Built after the print dialog, which may have changed the printer's settings, and shared by all
  // pages; only the page size differs from call to call.
  const TPrintGeometry geometry(GeometryInput());
  FPrinters.BeginDoc();
  // An abort is noticed between pages: the page being drawn is completed, and no further one is
  // started.
  for (int g = first; g <= last && !FPrinters.Aborted(); ++g) {
    sg1->setValue(g + 1);
    if (TdtpPage *page = doc.Pages(g))
      page->PaintToPrinterCanvas(FPrinters.Canvas(), geometry.PrintRect(page->DocWidth(), page->DocHeight()), 0, 0,
                                 false, false);
    // Only between pages; after the last one it would add an empty sheet. A missing page still
    // takes its sheet.
    if (g < last) FPrinters.NewPage();
    FServices.ProcessMessages();
  }
  // An aborted job is not ended here.
  if (!FPrinters.Aborted()) FPrinters.EndDoc();
}

void TfrmPrint::sSpeedButton4Click() {
  if (FPageIndex > 0) --FPageIndex;
  UpdatePageButtons();
  UpdatePreview();
}

void TfrmPrint::sSpeedButton5Click() {
  if (FPageIndex < FServices.Document().PageCount() - 1) ++FPageIndex;
  UpdatePageButtons();
  UpdatePreview();
}

// Typed margins take effect only here. They must be in the settings before UpdatePreview, because
// GeometryInput reads them there and not from the boxes.
void TfrmPrint::supdate1Click() {
  supdate1->setEnabled(false);
  FServices.OutputSettings().marginx = float(sdx1->value());
  FServices.OutputSettings().marginy = float(sdy1->value());
  UpdatePreview();
}

void TfrmPrint::sDopasuj1Click() {
  FServices.OutputSettings().AdjustPrinter = sDopasuj1->isChecked();
  UpdatePreview();
}

// Only enables or disables the profile and intent controls; their values stay, so switching off
// and on again loses nothing.
void TfrmPrint::sEnabledCmyk1Click() {
  const bool on = sEnabledCmyk1->isChecked();
  scmykprofil->setEnabled(on);
  sRadioIntent1->setEnabled(on);
}

// ---- Main window commands -------------------------------------------------------------

void ShowPrintPreview(TOutputServices &Services, TPrinterService &Printers, TIccProfileCatalog &Profiles,
                      TOutputDialogs &Dialogs) {
  bool suspended = false;
  {
    TfrmPrint form(Services, Printers, Profiles, Dialogs, Services.MainWindow());
    // Declared after the form and so destroyed before it: undo is resumed while the form still
    // exists, also when exec raises.
    struct TResume {
      TOutputServices &S;
      bool &Suspended;
      ~TResume() {
        if (Suspended) S.Document().ResumeUndo();
      }
    } resume{Services, suspended};
    form.FormShow();
    suspended = true;
    form.exec();
    form.FormCloseQuery();
  }
  // Outside the block, so the dialog is already destroyed when the main window is repainted.
  Services.RepaintMainWindow();
}

void PrintCurrentPage(TOutputServices &Services, TPrinterService &Printers, TOutputDialogs &Dialogs) {
  if (!Printers.HasPrinters()) {
    Services.LocalizedMessageDlg(Services.Translate(QStringLiteral("print")), TMsgDlgType::mtInformation, mbOK);
    return;
  }
  TdtpDocument &doc = Services.Document();
  if (Printers.IsPdf()) {
    const QString file = Dialogs.SaveFileName(Services.MainWindow(), QStringLiteral("Print to PDF"),
                                              Services.DocumentsFolder(), QStringLiteral("PDF (*.pdf)"),
                                              QStringLiteral("pdf"));
    // An empty name means the file dialog was cancelled; nothing has been changed on the printer
    // or document by then.
    if (file.isEmpty()) return;
    Printers.Printer().setOutputFileName(file);
  }
  // Only the PDF output takes its paper from the page; a real printer keeps the paper it is set
  // to.
  if (TdtpPage *current = doc.GetCurrentPage(); current && Printers.IsPdf())
    Printers.ApplyPageSize(current->DocWidth(), current->DocHeight());
  Printers.Printer().setDocName(QStringLiteral("Orvatia"));
  TPrinterDevice *old = doc.Printer();
  // PrintPage receives just a page index, so the printer is lent to the document for the call. The
  // guard below gives back the previous one, also when printing raises.
  doc.SetPrinter(&Printers);
  struct TRestore {
    TdtpDocument &D;
    TPrinterDevice *Old;
    ~TRestore() { D.SetPrinter(Old); }
  } restore{doc, old};
  doc.PrintPage(doc.CurrentPageIndex());
}
