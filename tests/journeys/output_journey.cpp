// Output as a person makes it: the print preview printing a calendar to PDF, the current page
// printed, the exports as JPEG, transparent PNG, CMYK JPEG and TIFF, and for the web. Each
// file is read back with the tools a print shop would use.

#include "journey.h"
#include "fixtures.h"
#include "tests/childprocess.h"

#include "engine/document/document.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace journeyfixture;

namespace {

// The standard output of a tool; a failure when it cannot run.
QString Run(const QString &Program, const QStringList &Arguments) {
  TChildProcess p;
  if (!p.Start(Program, Arguments) || !p.WaitForFinished(60000) || p.ExitCode() != 0) {
    ADD_FAILURE() << Program.toStdString() << " " << Arguments.join(QLatin1Char(' ')).toStdString() << " failed: "
                  << p.Error().toStdString() << p.Errors().toStdString();
    return QString();
  }
  return QString::fromUtf8(p.Output());
}

// The line "Key: value" of pdfinfo's report.
QString PdfInfo(const QString &Pdf, const QString &Key) {
  const QRegularExpression line(QStringLiteral("^") + Key + QStringLiteral(":\\s*(.*)$"),
                                QRegularExpression::MultilineOption);
  return line.match(Run(QStringLiteral("pdfinfo"), {Pdf})).captured(1).trimmed();
}

// Page N (1-based) of a PDF drawn at Dpi.
QImage PdfPage(const QString &Pdf, int Page, int Dpi) {
  const QString base = QFileInfo(Pdf).absolutePath() + QStringLiteral("/page");
  Run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(Dpi),
                                   QStringLiteral("-f"), QString::number(Page), QStringLiteral("-l"),
                                   QString::number(Page), QStringLiteral("-singlefile"), Pdf, base});
  QImage image(base + QStringLiteral(".png"));
  QFile::remove(base + QStringLiteral(".png"));
  return image;
}

// The file's mode bits.
int FileMode(const QString &Path) {
  struct stat st;
  return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The mode a newly saved file gets under the process's umask.
int SavedMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return int(0666 & ~mask);
}

// What ImageMagick's identify says of a picture: the format string's fields.
std::string Identify(const QString &File, const char *Format) {
  return Run(QStringLiteral("identify"), {QStringLiteral("-format"), QString::fromLatin1(Format), File}).trimmed().toStdString();
}

bool Near(QRgb A, QRgb B, int Tolerance) {
  return std::abs(qRed(A) - qRed(B)) <= Tolerance && std::abs(qGreen(A) - qGreen(B)) <= Tolerance &&
         std::abs(qBlue(A) - qBlue(B)) <= Tolerance;
}

// The rectangle of page i in a picture of the whole A4 page at Dpmm pixels per millimetre is
// its colour, the paper below it white, and no red guide crosses the page at 105 mm.
void ExpectPagePicture(const QImage &Image, int Page, double Dpmm, const std::string &What) {
  ASSERT_FALSE(Image.isNull()) << What;
  const TColor c = PageColour(Page);
  const QRgb colour = qRgb(int(c.Value & 0xFF), int((c.Value >> 8) & 0xFF), int((c.Value >> 16) & 0xFF));
  auto at = [&](double X, double Y) { return Image.pixel(int(X * Dpmm), int(Y * Dpmm)); };
  EXPECT_TRUE(Near(at(60, 50 + 10 * Page), colour, 24)) << What << ": " << std::hex << at(60, 50 + 10 * Page);
  EXPECT_TRUE(Near(at(60, 250), qRgb(255, 255, 255), 8)) << What;
  for (double y = 210; y < 290; y += 2)
    for (double x = 103; x <= 107; x += 0.25)
      if (qRed(at(x, y)) > 150 && qGreen(at(x, y)) < 100) {
        ADD_FAILURE() << What << ": a guide at " << x << ", " << y << " mm";
        return;
      }
}

// The picture save dialog, open in the documents folder: the file's name typed (or, with
// FullPath, the whole path of a file elsewhere), then Save.
void SavePictureAs(TJourney &J, QWidget &Dialog, const QString &Path, bool FullPath = false) {
  if (FullPath) {
    auto *Edit = J.Labelled<QLineEdit>(&Dialog, QStringLiteral("File name"));
    ASSERT_TRUE(Edit);
    J.Click(Edit);
    J.PressKey(Edit, Qt::Key_A, Qt::ControlModifier);
    J.PressKey(Edit, Qt::Key_Delete);
    J.Type(Edit, Path);
    J.ClickButton(&Dialog, QStringLiteral("Save"));
    J.Settle(30);
    EXPECT_FALSE(Dialog.isVisible()) << "the box reads " << Edit->text().toStdString();
    if (Dialog.isVisible()) J.ClickButton(&Dialog, QStringLiteral("Cancel"));
    return;
  }
  J.TypeFileName(Dialog, QFileInfo(Path).fileName());
  if (Dialog.isVisible()) J.ClickButton(&Dialog, QStringLiteral("Save"));
}

} // namespace

TEST(Journeys, PrintingAndExports) {
  TJourney j(QStringLiteral("output"));
  const QString out = j.DocumentsFolder();
  const QString project = out + QStringLiteral("calendar.ovp");
  WriteProject(project, 13, 0, true);
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  j.Start({project});
  ASSERT_TRUE(j.WaitForModals());
  ASSERT_EQ(j.Main().Document().PageCount(), 13);
  const QString file = j.Lng(QStringLiteral("frmMain/mniFile1.Caption"), QStringLiteral("File"));

  // The print preview, printed to PDF (the print dialog offers the project's name in the
  // documents folder): 13 A4 pages, each as rendered, without the guide.
  const QString pdf = out + QStringLiteral("calendar.pdf");
  j.WhenModal(QStringLiteral("Print"), [&](QWidget &preview) {
    j.Shot(QStringLiteral("print-preview"));
    j.WhenModal(QStringLiteral("Print"), [&](QWidget &print) { j.ClickButton(&print, QStringLiteral("Print")); });
    j.ClickButton(&preview, QStringLiteral("Print"));
    j.WaitFor([&] { return QFileInfo::exists(pdf); });
    j.ClickButton(&preview, QStringLiteral("Close"));
  });
  ASSERT_TRUE(j.ChooseMenu({file, QStringLiteral("Print preview")}));
  ASSERT_TRUE(j.WaitForModals());
  ASSERT_TRUE(QFileInfo::exists(pdf));
  EXPECT_EQ(PdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("13"));
  EXPECT_TRUE(PdfInfo(pdf, QStringLiteral("Page size")).contains(QStringLiteral("(A4)")))
      << PdfInfo(pdf, QStringLiteral("Page size")).toStdString();
  for (int p = 1; p <= 13; ++p) ExpectPagePicture(PdfPage(pdf, p, 30), p - 1, 30 / 25.4, "printed page " + std::to_string(p));

  // "Print current page": one page, the current one, to a PDF the person names.
  const QString one = out + QStringLiteral("page1.pdf");
  j.WhenModal(QStringLiteral("Print to PDF"), [&](QWidget &d) { j.TypeFileName(d, one); });
  ASSERT_TRUE(j.ChooseMenu({file, QStringLiteral("Print current page")}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(PdfInfo(one, QStringLiteral("Pages")), QStringLiteral("1"));
  ExpectPagePicture(PdfPage(one, 1, 30), 0, 30 / 25.4, "the current page printed");

  const int mode = SavedMode();
  // JPEG at 300 dpi, typed as a full path into another folder: A4 at 2480 x 3508, the
  // resolution recorded, the page as rendered.
  ASSERT_TRUE(QDir(out).mkpath(QStringLiteral("prints/shop")));
  const QString jpeg = out + QStringLiteral("prints/shop/page.jpg");
  j.WhenModal(QStringLiteral("Save As"), [&](QWidget &d) { SavePictureAs(j, d, jpeg, true); });
  ASSERT_TRUE(j.ChooseMenu({file, QStringLiteral("Export as Image..."), QStringLiteral("300 DPI")}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(Identify(jpeg, "%m %w %h %x %y %U %[colorspace]"), "JPEG 2480 3508 300 300 PixelsPerInch sRGB");
  EXPECT_EQ(FileMode(jpeg), mode);
  ExpectPagePicture(QImage(jpeg), 0, 300 / 25.4, "the JPEG");

  // Transparent PNG at 600 dpi from the Tools menu.
  const QString png = out + QStringLiteral("page.png");
  j.WhenModal(QStringLiteral("Save As"), [&](QWidget &d) { SavePictureAs(j, d, png); });
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Tools"), QStringLiteral("Export as PNG (transparent)"), QStringLiteral("600 DPI")}));
  ASSERT_TRUE(j.WaitForModals());
  // PNG keeps its resolution per metre: 600 dpi is 236.22 pixels per centimetre.
  EXPECT_EQ(Identify(png, "%m %w %h %[resolution.x] %U %A"), "PNG 4961 7016 236.22 PixelsPerCentimeter True");
  EXPECT_EQ(FileMode(png), mode);
  {
    QImageReader::setAllocationLimit(0);
    const QImage transparent(png);
    ASSERT_FALSE(transparent.isNull());
    EXPECT_EQ(qAlpha(transparent.pixel(100, 6000)), 0) << "clear off the shapes";
    EXPECT_EQ(qAlpha(transparent.pixel(int(60 * 600 / 25.4), int(50 * 600 / 25.4))), 255);
  }

  // CMYK JPEG and TIFF at 300 dpi with the profile embedded; the dialog says where each went.
  const QString cmykJpeg = out + QStringLiteral("cmyk.jpg"), cmykTiff = out + QStringLiteral("cmyk.tif");
  j.WhenModal(QStringLiteral("Export CMYK"), [&](QWidget &d) {
    j.Shot(QStringLiteral("cmyk-dialog"));
    auto *include = j.Button(&d, QStringLiteral("Include Profile"));
    ASSERT_TRUE(include);
    // A box is ticked on its mark, at its left.
    if (!include->isChecked()) j.Click(include, QPoint(8, include->height() / 2));
    EXPECT_TRUE(include->isChecked());
    j.WhenModal(QStringLiteral("Export CMYK"), [&](QWidget &save) { j.TypeFileName(save, cmykJpeg); });
    ExpectMessage(j, QStringLiteral("Information"), {cmykJpeg});
    j.ClickButton(&d, QStringLiteral("Save as JPEG (CMYK)"));
    j.WaitFor([&] { return QApplication::activeModalWidget() == &d; });
    QAbstractButton *tiff = j.Button(&d, QStringLiteral("TIFF"));
    ASSERT_TRUE(tiff);
    j.Click(tiff, QPoint(8, tiff->height() / 2));
    EXPECT_TRUE(tiff->isChecked());
    j.WhenModal(QStringLiteral("Export CMYK"), [&](QWidget &save) { j.TypeFileName(save, cmykTiff); });
    ExpectMessage(j, QStringLiteral("Information"), {cmykTiff});
    j.ClickButton(&d, QStringLiteral("Save as JPEG (CMYK)"));
    j.WaitFor([&] { return QApplication::activeModalWidget() == &d; });
    j.ClickButton(&d, QStringLiteral("Close"));
  });
  ASSERT_TRUE(j.ChooseMenu({file, QStringLiteral("Export as Image..."), QStringLiteral("CMYK")}));
  ASSERT_TRUE(j.WaitForModals(60000));
  EXPECT_EQ(Identify(cmykJpeg, "%m %w %h %x %y %U %[colorspace]"), "JPEG 2480 3508 300 300 PixelsPerInch CMYK");
  EXPECT_EQ(Identify(cmykTiff, "%m %w %h %x %y %U %[colorspace]"), "TIFF 2480 3508 300 300 PixelsPerInch CMYK");
  for (const QString &f : {cmykJpeg, cmykTiff}) {
    EXPECT_TRUE(::Run(QStringLiteral("identify"), {QStringLiteral("-verbose"), f}).contains(QStringLiteral("Profile-icc")))
        << f.toStdString() << " carries no profile";
    EXPECT_EQ(FileMode(f), mode) << f.toStdString();
  }

  // The web export: the rendered page in its source view beside the compressed result, saved
  // at the size and quality shown.
  const QString web = out + QStringLiteral("web.jpg");
  j.WhenModal(QStringLiteral("Save to Web"), [&](QWidget &d) {
    j.Settle(200);
    j.Shot(QStringLiteral("web-export"));
    auto *source = d.findChild<QLabel *>(QStringLiteral("impreview1"));
    auto *result = d.findChild<QLabel *>(QStringLiteral("impreview2"));
    ASSERT_TRUE(source && result);
    EXPECT_TRUE(source->isVisible());
    EXPECT_TRUE(result->isVisible());
    EXPECT_EQ(source->pixmap().size(), QSize(2480, 3508));
    EXPECT_EQ(result->pixmap().size(), QSize(1240, 1754));
    j.WhenModal(QStringLiteral("Save to Web"), [&](QWidget &save) { SavePictureAs(j, save, web); });
    j.ClickButton(&d, j.Lng(QStringLiteral("frmExport/sBitBtn1.Caption"), QStringLiteral("Save")));
    j.WaitFor([&] { return QApplication::activeModalWidget() == &d; });
    j.ClickButton(&d, j.Lng(QStringLiteral("frmExport/sBitBtn2.Caption"), QStringLiteral("Close")));
  });
  ASSERT_TRUE(j.ChooseMenu({file, QStringLiteral("Export as Image..."), QStringLiteral("Save To Web")}));
  ASSERT_TRUE(j.WaitForModals());
  EXPECT_EQ(Identify(web, "%m %w %h %[colorspace]"), "JPEG 1240 1754 sRGB");
  EXPECT_EQ(FileMode(web), mode);
  ExpectPagePicture(QImage(web), 0, 1240 / 210.0, "the web picture");
}
