// Page export: the picture's size and stored resolution, transparency off the shapes, the PDF
// page and creator, suggested names, and the document given back after a cancel and an error.

#include "output/pageexport.h"
#include "output/pagerender.h"
#include "tests/output/outputtestkit.h"

#include <QImageReader>
#include <QRegularExpression>

namespace {

// Initialising this global registers the environment before main runs the tests. GoogleTest takes
// ownership of the object, so nothing here deletes it.
const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TOutputEnvironment);

class PageExportTest : public ::testing::Test {
protected:
  // The block covers 20 to 70 mm across and 20 to 60 mm down. The low byte of the colour is red,
  // so 0x0000FF is pure red.
  void SetUp() override { AddBlock(S.Doc, 20, 20, 50, 40, TColor(0x0000FF)); }
  TFakeOutputServices S;
  TFakeOutputDialogs D;
  QString File(const char *Name) { return S.Folder + QString::fromLatin1(Name); }
};

TEST_F(PageExportTest, JpegAt600DpiIsA4SizedAndStoresItsResolution) {
  D.SaveName = File("page.jpg");
  S.Project = QStringLiteral("/projects/My.calendar.pfc");
  ASSERT_TRUE(ExportPageImage(S, D, 600));
  ASSERT_EQ(D.Requests.size(), 1u);
  // The suggestion made from the project name: only ".pfc" is dropped, the inner dot stays.
  EXPECT_EQ(D.Requests[0].FileName, QStringLiteral("My.calendar"));
  EXPECT_EQ(D.Requests[0].DefaultExtension, QStringLiteral(".jpg"));
  EXPECT_EQ(D.Requests[0].Params.Jpeg.Quality, 100);
  QImageReader reader(D.SaveName);
  // A4 is 210 x 297 mm: 210 / 25.4 x 600 = 4960.6 and 297 / 25.4 x 600 = 7015.7, both rounded up
  // here.
  EXPECT_EQ(reader.size(), QSize(4961, 7016));
  // The JFIF header: units 1 (dots per inch), then the two densities.
  QFile file(D.SaveName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray head = file.read(18);
  // The length 5 is given so that the closing zero byte is compared too.
  EXPECT_EQ(head.mid(6, 5), QByteArray("JFIF\0", 5));
  EXPECT_EQ(head[13], char(1));
  // Densities are stored high byte first: 600 is 0x02 0x58, or 2 x 256 + 88. The uchar casts keep
  // bytes from 0x80 up from turning negative where char is signed.
  EXPECT_EQ((uchar(head[14]) << 8) | uchar(head[15]), 600);
  EXPECT_EQ((uchar(head[16]) << 8) | uchar(head[17]), 600);
  EXPECT_EQ(S.ProgressFinished, 1);
}

TEST_F(PageExportTest, TransparentPngIsClearOffTheShapes) {
  D.SaveName = File("page.png");
  ASSERT_TRUE(ExportPageImageTransparent(S, D, 300));
  EXPECT_EQ(D.Requests[0].DefaultExtension, QStringLiteral(".png"));
  const QImage image(D.SaveName);
  ASSERT_EQ(image.size(), QSize(2480, 3508));
  EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);
  EXPECT_EQ(qAlpha(image.pixel(2000, 3000)), 0);
  // 40 mm lies inside the block in both directions and falls on pixel 472; the two points tested
  // above lie near the page's corners, well off it.
  const QRgb block = image.pixel(qRound(40 / 25.4 * 300), qRound(40 / 25.4 * 300));
  EXPECT_EQ(qAlpha(block), 255);
  EXPECT_GT(qRed(block), 200);
  // PNG keeps whole pixels per metre, 11811 for 300 dpi, so the value read back is not exactly
  // 300.
  EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 300, 0.5);
  EXPECT_FALSE(S.Doc.IsPrinting());
}

// Every format with a resolution field records the chosen one, and an export on white has no
// alpha in any format; a transparent one keeps it.
TEST_F(PageExportTest, EachFormatRecordsTheResolutionAndAlphaOnlyWhenTransparent) {
  struct TRow {
    const char *Name;
    bool Transparent;
    bool Alpha;
  } rows[] = {{"page.tif", false, false}, {"page.bmp", false, false}, {"page.png", false, false},
              {"page.jp2", false, false}, {"page.ppm", false, false}, {"clear.tif", true, true},
              {"clear.png", true, true},  {"clear.jp2", true, true}};
  // A small page keeps the encoders quick.
  S.Doc.GetCurrentPage()->SetDocWidth(60);
  S.Doc.GetCurrentPage()->SetDocHeight(50);
  // Before they are made whole these are 708.7 and 590.6 pixels. The block now runs over the right
  // and bottom edges, but 20 mm at the left and top stay uncovered, so a transparent export still
  // has clear pixels.
  const QSize size(PagePixels(60, 300), PagePixels(50, 300));
  for (const TRow &r : rows) {
    SCOPED_TRACE(r.Name);
    D.SaveName = File(r.Name);
    ASSERT_TRUE(r.Transparent ? ExportPageImageTransparent(S, D, 300) : ExportPageImage(S, D, 300));
    QFile file(D.SaveName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // JPEG 2000 files are checked by their bytes and skip the QImage checks below, so no Qt reader
    // for the format is needed.
    if (D.SaveName.endsWith(QStringLiteral(".jp2"))) {
      // The header box: the component count, and the capture resolution as 15000 / 127 x 10^2
      // pixels a metre.
      const qsizetype ihdr = bytes.indexOf("ihdr");
      ASSERT_GT(ihdr, 0);
      // After the four letters of the box type come height and width, four bytes each, so the
      // component count starts 12 bytes on.
      EXPECT_EQ((uchar(bytes[ihdr + 12]) << 8) | uchar(bytes[ihdr + 13]), r.Alpha ? 4 : 3);
      const qsizetype resc = bytes.indexOf("resc");
      // The resolution belongs inside the header box and ahead of the code stream. A missing box
      // gives -1 and fails here as well.
      ASSERT_GT(resc, bytes.indexOf("jp2h"));
      EXPECT_LT(resc, bytes.indexOf("jp2c"));
      // 0x3A98 is 15000 and 0x007F is 127, once for each direction, then the two exponents: 11811
      // pixels a metre, or 300 dpi. The explicit length keeps the zero bytes.
      EXPECT_EQ(bytes.mid(resc + 4, 10), QByteArray("\x3A\x98\x00\x7F\x3A\x98\x00\x7F\x02\x02", 10));
      continue;
    }
    const QImage image = QImage::fromData(bytes);
    ASSERT_EQ(image.size(), size);
    EXPECT_EQ(image.hasAlphaChannel(), r.Alpha);
    // PPM has no field for a resolution, so only its size and alpha are checked.
    if (!D.SaveName.endsWith(QStringLiteral(".ppm"))) {
      EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 300, 0.5);
      EXPECT_NEAR(image.dotsPerMeterY() * 0.0254, 300, 0.5);
    }
  }
}

TEST_F(PageExportTest, PdfPageInPointsWithItsCreator) {
  const QString pdfinfo = FindTool("pdfinfo");
  ASSERT_FALSE(pdfinfo.isEmpty()) << "poppler-utils missing";
  D.SaveName = File("page.pdf");
  ASSERT_TRUE(ExportPageImage(S, D, 300));
  const QString info = RunTool(pdfinfo, {D.SaveName});
  // 210 x 297 mm is 595.3 x 841.9 points; the pattern asks for whole points.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595 x 842 pts")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Orvatia")))) << info.toStdString();
}

TEST_F(PageExportTest, CancelAndErrorsGiveTheDocumentBack) {
  // 150 differs from the 300 expected afterwards, so the check fails if the export leaves this
  // value alone or puts it back.
  S.Doc.SetRenderDPI(150);
  D.SaveName.clear();
  EXPECT_FALSE(ExportPageImage(S, D, 300));
  EXPECT_FLOAT_EQ(S.Doc.RenderDPI(), 300);
  S.Doc.SetRenderDPI(150);
  // The fake dialog accepts any name that is not empty, so the missing folder only matters once
  // the picture is written, when the document is already set up for export. Undo and the printing
  // flag have to come back on the exception path too.
  D.SaveName = File("no/such/folder/page.png");
  EXPECT_ANY_THROW(ExportPageImageTransparent(S, D, 300));
  EXPECT_FLOAT_EQ(S.Doc.RenderDPI(), 300);
  EXPECT_TRUE(S.Doc.UndoEnabled());
  EXPECT_FALSE(S.Doc.IsPrinting());
}

TEST(SuggestedExportNameTest, DropsTheLastExtension) {
  struct TRow {
    // Any last extension goes, not just ".pfc", but a dot that starts the name is part of it, so
    // ".hidden" stays whole.
    const char *Project, *Name;
  } rows[] = {{"", ""}, {"/p/Year.pfc", "Year"}, {"/p/My.calendar.pfc", "My.calendar"}, {"/p/plain", "plain"},
              {"/p/Long.calendar", "Long"}, {"/p/.hidden", ".hidden"}};
  for (const TRow &r : rows)
    EXPECT_EQ(SuggestedExportName(QString::fromUtf8(r.Project)), QString::fromUtf8(r.Name)) << r.Project;
}

} // namespace
