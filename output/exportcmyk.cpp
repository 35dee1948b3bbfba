// The CMYK export dialog.

#include "output/exportcmyk.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "output/cmykconvert.h"
#include "output/iccprofiles.h"
#include "output/outputdialogs.h"
#include "output/outputservices.h"
#include "output/pagerender.h"
#include "platform/imaging/colormanagement.h"
#include "platform/lang/langmanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

// Lets the user pick a colour setup in a modal dialog and saves the current page as a CMYK JPEG or
// TIFF. Execute loads the stored settings into the controls, runs the dialog and stores them back;
// each click on the save button in between runs one export: profile check, rendering, file name,
// conversion, writing. The name decides the format here: with TIFF chosen, "scan.JPE" is still
// written as JPEG, while "page.png" has no known suffix and becomes "page.png.tif". Rendering
// needs ExportFlag, which is cleared when the dialog ends.
TCmykTarget CmykTargetOf(const QString &FileName, bool TiffChosen) {
  const QString suffix = QFileInfo(FileName).suffix().toLower();
  if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) return {FileName, true};
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("jpe"))
    return {FileName, false};
  return {FileName + (TiffChosen ? QStringLiteral(".tif") : QStringLiteral(".jpg")), TiffChosen};
}

TExportCMYK::TExportCMYK(TOutputServices &Services, TIccProfileCatalog &Profiles, TOutputDialogs &Dialogs,
                         QWidget *Parent)
    : QDialog(Parent), FServices(Services), FProfiles(Profiles), FDialogs(Dialogs) {
  // Pictures carrying an ICC profile load as sRGB from now on, program-wide.
  SetPictureColorManagement(true);
  setObjectName(QStringLiteral("ExportCMYK"));
  setWindowTitle(QStringLiteral("Export CMYK"));
  auto *layout = new QVBoxLayout(this);
  auto *format = new QGroupBox(this);
  format->setObjectName(QStringLiteral("sRadioGroup1"));
  auto *fl = new QHBoxLayout(format);
  FFormat[0] = new QRadioButton(QStringLiteral("JPEG"), format);
  FFormat[1] = new QRadioButton(QStringLiteral("TIFF"), format);
  FFormat[0]->setChecked(true);
  fl->addWidget(FFormat[0]);
  fl->addWidget(FFormat[1]);
  layout->addWidget(format);
  auto *form = new QFormLayout;
  srgbprofil = new QComboBox(this);
  scmykprofil = new QComboBox(this);
  sintent = new QComboBox(this);
  // The index goes unchanged into the stored settings and into the conversion's Intent, so
  // reordering these entries would change what both mean.
  sintent->addItems({QStringLiteral("Perceptual"), QStringLiteral("Relative colorimetric"), QStringLiteral("Saturation"),
                     QStringLiteral("Absolute colorimetric")});
  sComboBox1 = new QComboBox(this);
  // RenderPage and sButton1Click parse the entry's text with toInt, so entries must stay bare
  // numbers: "300" gives 300, but "300 dpi" would give 0.
  sComboBox1->addItems({QStringLiteral("300"), QStringLiteral("600")});
  auto row = [&](const char *Name, const QString &Text, QWidget *Field) {
    auto *label = new QLabel(Text, this);
    label->setObjectName(QLatin1String(Name));
    form->addRow(label, Field);
  };
  row("sLabel1", QStringLiteral("from RGB:"), srgbprofil);
  row("sLabel2", QStringLiteral("to CMYK:"), scmykprofil);
  row("sLabel3", QStringLiteral("Intent:"), sintent);
  row("sLabel4", QStringLiteral("DPI:"), sComboBox1);
  layout->addLayout(form);
  sblackpoint = new QCheckBox(QStringLiteral("Use Black Point Compensation"), this);
  semprof = new QCheckBox(QStringLiteral("Include Profile"), this);
  layout->addWidget(sblackpoint);
  layout->addWidget(semprof);
  auto *quality = new QHBoxLayout;
  sTrackBar1 = new QSlider(Qt::Horizontal, this);
  sTrackBar1->setRange(0, 100);
  sTrackBar1->setTickInterval(10);
  sTrackBar1->setTickPosition(QSlider::TicksBelow);
  sTrackBar1->setValue(100);
  squal = new QLabel(this);
  quality->addWidget(sTrackBar1, 1);
  quality->addWidget(squal);
  layout->addLayout(quality);
  progsave = new QProgressBar(this);
  // sButton1Click moves the bar through 3, 6, 7 and 8 on this scale of 10; the values mark
  // finished steps, not measured time.
  progsave->setMaximum(10);
  progsave->hide();
  layout->addWidget(progsave);
  auto *buttons = new QHBoxLayout;
  sButton1 = new QPushButton(QStringLiteral("Save as JPEG (CMYK)"), this);
  sButton2 = new QPushButton(QStringLiteral("Close"), this);
  buttons->addWidget(sButton1);
  buttons->addWidget(sButton2);
  layout->addLayout(buttons);
  // The list shows the description, but the item data carries the catalog's text. FormShow
  // searches by that data, FormClose stores it and SelectedFile takes the path from it, so the
  // visible text can change freely.
  for (const TIccProfileItem &i : FProfiles.Items(TIccProfileKind::ipkMonitorRgb))
    srgbprofil->addItem(QStringLiteral(" ") + i.Description, i.Text());
  for (const TIccProfileItem &i : FProfiles.Items(TIccProfileKind::ipkPrinterCmyk))
    scmykprofil->addItem(QStringLiteral(" ") + i.Description, i.Text());
  // The slider got its value of 100 before the signal was connected, so the label has to be filled
  // once by hand.
  sTrackBar1Change();
  connect(sTrackBar1, &QSlider::valueChanged, this, [this] { sTrackBar1Change(); });
  connect(sButton1, &QPushButton::clicked, this, [this] { sButton1Click(); });
  connect(sButton2, &QPushButton::clicked, this, [this] { close(); });
  NameControls({{FFormat[0], "sRadioJpeg"}, {FFormat[1], "sRadioTiff"}, {srgbprofil, "srgbprofil"},
           {scmykprofil, "scmykprofil"}, {sintent, "sintent"}, {sComboBox1, "sComboBox1"},
           {sblackpoint, "sblackpoint"}, {semprof, "semprof"}, {sTrackBar1, "sTrackBar1"}, {squal, "squal"},
           {progsave, "progsave"}, {sButton1, "sButton1"}, {sButton2, "sButton2"}});
  FServices.TranslateForm(this);
}

TExportCMYK::~TExportCMYK() = default;

// FormClose runs however the dialog was ended, so changed settings are kept even when nothing was
// exported. An export doesn't close the dialog, so several can follow in one run.
int TExportCMYK::Execute() {
  FormShow();
  const int result = exec();
  FormClose();
  return result;
}

// Only the settings read here are restored. Resolution, quality and format aren't among them and
// keep whatever their controls hold.
void TExportCMYK::FormShow() {
  const TOutputSettings &s = FServices.OutputSettings();
  // The stored choice, else sRGB and the default CMYK profile.
  auto choose = [](QComboBox *List, const QString &Stored, const QString &Fallback) {
    int i = List->findData(Stored);
    // The stored text is matched as a whole first; only if that fails is the first item with the
    // fallback's path taken. With no match i stays -1, which leaves the list without a selection
    // and makes SelectedFile work on an empty text.
    if (i < 0)
      for (int k = 0; k < List->count() && i < 0; ++k)
        if (TIccProfileCatalog::PathOfText(List->itemData(k).toString()) == Fallback) i = k;
    List->setCurrentIndex(i);
  };
  choose(srgbprofil, s.SourceRGBProfile, FProfiles.SrgbPath());
  choose(scmykprofil, s.DestCMYKProfile, FProfiles.DefaultCmykPath());
  // A stored index outside the list is pulled to the nearest end, for example 7 to 3 and -1 to 0.
  sintent->setCurrentIndex(std::clamp(s.IntentCMYK, 0, 3));
  sblackpoint->setChecked(s.BlackCompensation);
  semprof->setChecked(s.IncludeProfil);
  progsave->setValue(0);
  progsave->hide();
}

void TExportCMYK::FormClose() {
  TOutputSettings &s = FServices.OutputSettings();
  s.SourceRGBProfile = srgbprofil->currentData().toString();
  s.DestCMYKProfile = scmykprofil->currentData().toString();
  s.IntentCMYK = sintent->currentIndex();
  s.BlackCompensation = sblackpoint->isChecked();
  s.IncludeProfil = semprof->isChecked();
  // The flag holds for one showing: unless it is set again before the next one, RenderPage returns
  // an empty bitmap.
  ExportFlag = false;
}

QString TExportCMYK::SelectedFile(const QComboBox *List) {
  return TIccProfileCatalog::PathOfText(List->currentData().toString());
}

void TExportCMYK::sTrackBar1Change() { squal->setText(QString::number(sTrackBar1->value()) + QStringLiteral("%")); }

bool TExportCMYK::Tiff() const { return FFormat[1]->isChecked(); }

void TExportCMYK::Report(const QString &Text) { FServices.LocalizedMessageDlg(Text, TMsgDlgType::mtError, mbOK); }

TBitmap32 TExportCMYK::RenderPage() {
  TdtpDocument &doc = FServices.Document();
  TdtpPage *page = doc.GetCurrentPage();
  if (!page || !ExportFlag) return TBitmap32();
  const int dpi = sComboBox1->currentText().toInt();
  // Both guards last until the function returns, so the page is rendered with undo suspended and
  // at the chosen resolution, and they are released in reverse order afterwards.
  TUndoSuspension undo(doc);
  TRenderResolution resolution(doc, float(dpi));
  return RenderPageOnWhite(*page, PagePixels(page->DocWidth(), dpi), PagePixels(page->DocHeight(), dpi), true);
}

bool TExportCMYK::sButton1Click() {
  const QString src = SelectedFile(srgbprofil), dst = SelectedFile(scmykprofil);
  // Its destructor resets the bar, button and cursor on every return below, so an early exit needs
  // no cleanup of its own.
  struct TProgress {
    QProgressBar *Bar;
    QPushButton *Button;
    TOutputServices &S;
    ~TProgress() {
      Bar->setValue(0);
      Bar->hide();
      Button->setEnabled(true);
      S.SetScreenCursor(0);
    }
  } progress{progsave, sButton1, FServices};
  try {
    // Throws for unusable profiles, before the button is disabled or any time goes into rendering.
    CheckCmykProfiles(src, dst);
  } catch (const ECmykExport &e) {
    Report(e.Message());
    return false;
  }
  sButton1->setEnabled(false);
  progsave->show();
  progsave->setValue(3);
  const TBitmap32 rgb = RenderPage();
  // No current page or a cleared ExportFlag ends the export here without a message, before a file
  // name is asked for.
  if (rgb.Empty()) return false;
  progsave->setValue(6);
  const bool chosen = Tiff();
  const QString typed = FDialogs.SaveFileName(this, windowTitle(), FServices.DocumentsFolder(),
                                              chosen ? QStringLiteral("TIFF Image File (*.tif)")
                                                     : QStringLiteral("JPEG Image File (*.jpg)"),
                                              chosen ? QStringLiteral("tif") : QStringLiteral("jpg"));
  if (typed.isEmpty()) return false;
  // The data follows the typed name, as the page export's does.
  const TCmykTarget target = CmykTargetOf(typed, chosen);
  const QString &file = target.FileName;
  const bool tiff = target.Tiff;
  // The names differ only when an extension was added, so the file to be written is not the one
  // picked in the dialog. Typing "page" with JPEG chosen yields "page.jpg", and if that exists the
  // user must agree first; any answer but Yes leaves it untouched.
  if (file != typed && QFileInfo::exists(file)) {
    QString question = FServices.Translate(QStringLiteral("strReplaceFile"));
    if (question.isEmpty()) question = QStringLiteral("The file \"%s\" exists already. Replace it?");
    if (FServices.LocalizedMessageDlg(FormatTemplate(question, {QDir::toNativeSeparators(file)}), TMsgDlgType::mtConfirmation,
                                      mbYes | mbNo) != mrYes)
      return false;
  }
  // The buttons follow the format the name decided, so the next export starts from it.
  FFormat[tiff ? 1 : 0]->setChecked(true);
  progsave->setValue(7);
  FServices.SetScreenCursor(-11);
  try {
    TCmykConversion c;
    c.SourceProfile = src, c.TargetProfile = dst;
    c.Intent = sintent->currentIndex();
    c.BlackPointCompensation = sblackpoint->isChecked();
    // Inverted values are requested for JPEG and plain ones for TIFF, so this must stay in step
    // with the writer chosen below.
    c.Inverted = !tiff;
    const QByteArray pixels = ConvertToCmyk(rgb, c);
    progsave->setValue(8);
    TCmykPicture picture;
    // The picture only points at the pixels, so they must live until the writer has returned.
    picture.Pixels = &pixels;
    picture.Width = rgb.Width(), picture.Height = rgb.Height();
    picture.Dpi = sComboBox1->currentText().toInt();
    // The profile is read before either writer is called, so a read failure goes to the handler
    // below with no output file begun.
    if (semprof->isChecked()) {
      QFile profile(dst);
      if (!profile.open(QIODevice::ReadOnly)) throw ECmykExport(QStringLiteral("The CMYK profile \"%1\" cannot be read").arg(dst));
      picture.Profile = profile.readAll();
    }
    if (tiff)
      WriteCmykTiff(file, picture);
    else
      WriteCmykJpeg(file, picture, sTrackBar1->value());
  } catch (const ECmykExport &e) {
    Report(e.Message());
    return false;
  }
  // The folder is remembered only after a successful write and ends in a slash: "/work/page.tif"
  // gives "/work/".
  FServices.SetDocumentsFolder(QFileInfo(file).absolutePath() + QStringLiteral("/"));
  FServices.LocalizedMessageDlg(QStringLiteral("The page was saved in CMYK as \"%1\".").arg(QDir::toNativeSeparators(file)),
                                TMsgDlgType::mtInformation, mbOK);
  return true;
}
