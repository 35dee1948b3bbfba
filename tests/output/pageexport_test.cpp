// Page export: the picture's size and stored resolution, transparency off the shapes, the PDF
// page and creator, suggested names, and the document given back after a cancel and an error.

#include "output/pageexport.h"
#include "output/pagerender.h"
#include "tests/output/outputtestkit.h"

#include <QImageReader>
#include <QRegularExpression>

namespace {

const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TOutputEnvironment);

class PageExportTest : public ::testing::Test {
protected:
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
  EXPECT_EQ(D.Requests[0].FileName, QStringLiteral("My.calendar"));
  EXPECT_EQ(D.Requests[0].DefaultExtension, QStringLiteral(".jpg"));
  EXPECT_EQ(D.Requests[0].Params.Jpeg.Quality, 100);
  QImageReader reader(D.SaveName);
  EXPECT_EQ(reader.size(), QSize(4961, 7016));
  // The JFIF header: units 1 (dots per inch), then the two densities.
  QFile file(D.SaveName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray head = file.read(18);
  EXPECT_EQ(head.mid(6, 5), QByteArray("JFIF\0", 5));
  EXPECT_EQ(head[13], char(1));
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
  const QRgb block = image.pixel(qRound(40 / 25.4 * 300), qRound(40 / 25.4 * 300));
  EXPECT_EQ(qAlpha(block), 255);
  EXPECT_GT(qRed(block), 200);
  EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 300, 0.5);
  EXPECT_FALSE(S.Doc.IsPrinting());
}

TEST_F(PageExportTest, PdfPageInPointsWithItsCreator) {
  const QString pdfinfo = FindTool("pdfinfo");
  ASSERT_FALSE(pdfinfo.isEmpty()) << "poppler-utils missing";
  D.SaveName = File("page.pdf");
  ASSERT_TRUE(ExportPageImage(S, D, 300));
  const QString info = RunTool(pdfinfo, {D.SaveName});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595 x 842 pts")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Orvatia")))) << info.toStdString();
}

TEST_F(PageExportTest, CancelAndErrorsGiveTheDocumentBack) {
  S.Doc.SetRenderDPI(150);
  D.SaveName.clear();
  EXPECT_FALSE(ExportPageImage(S, D, 300));
  EXPECT_FLOAT_EQ(S.Doc.RenderDPI(), 300);
  S.Doc.SetRenderDPI(150);
  D.SaveName = File("no/such/folder/page.png");
  EXPECT_ANY_THROW(ExportPageImageTransparent(S, D, 300));
  EXPECT_FLOAT_EQ(S.Doc.RenderDPI(), 300);
  EXPECT_TRUE(S.Doc.UndoEnabled());
  EXPECT_FALSE(S.Doc.IsPrinting());
}

TEST(SuggestedExportNameTest, DropsTheLastExtension) {
  struct TRow {
    const char *Project, *Name;
  } rows[] = {{"", ""}, {"/p/Year.pfc", "Year"}, {"/p/My.calendar.pfc", "My.calendar"}, {"/p/plain", "plain"},
              {"/p/Long.calendar", "Long"}, {"/p/.hidden", ".hidden"}};
  for (const TRow &r : rows)
    EXPECT_EQ(SuggestedExportName(QString::fromUtf8(r.Project)), QString::fromUtf8(r.Name)) << r.Project;
}

} // namespace
