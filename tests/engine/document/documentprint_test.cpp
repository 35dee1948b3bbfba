// Printing pages: orientation per sheet, skipped indices, the current page kept on every
// way out, and pages printed to a PDF checked with the system's PDF tools.

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/shapes/polygonshape.h"
#include "platform/print/printer.h"
#include "tests/childprocess.h"
#include "tests/engine/shapetestkit.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A PDF printer at 72 dpi on paper of Size without margins.
void SetUpPdf(QPrinter &Printer, const QString &File, QPageSize::PageSizeId Size) {
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(File);
  Printer.setResolution(72);
  Printer.setPageSize(QPageSize(Size));
  Printer.setPageMargins(QMarginsF(0, 0, 0, 0));
}

class TRecordingCanvas : public TOutputCanvas {
public:
  void StretchBitmap(const TRect &Rect, const TBitmap32 &) override {
    if (Fail) throw Exception(QStringLiteral("Printer out of paper"));
    if (Bands++ == 0) Box = Rect;
    Box = TRect{std::min(Box.Left, Rect.Left), std::min(Box.Top, Rect.Top), std::max(Box.Right, Rect.Right),
                std::max(Box.Bottom, Rect.Bottom)};
  }
  bool Fail = false;
  int Bands = 0;
  TRect Box{};
};

// Paper of W x H device pixels; records the job and the box drawn on each sheet.
class TFakePrinter : public TPrinterDevice {
public:
  TFakePrinter(int W, int H) : FPaper{0, 0, W, H} {}
  void BeginDoc() override { Log.push_back("begin"); }
  void NewPage() override {
    Sheets.push_back(FCanvas.Box);
    FCanvas = TRecordingCanvas{};
    FCanvas.Fail = Fail;
    Log.push_back("page");
  }
  void EndDoc() override {
    Sheets.push_back(FCanvas.Box);
    Log.push_back("end");
  }
  bool Aborted() const override { return false; }
  TRect PhysicalRect() const override { return FPaper; }
  TPoint PhysicalOffset() const override { return TPoint{10, 20}; }
  TOutputCanvas &Canvas() override {
    FCanvas.Fail = Fail;
    return FCanvas;
  }
  std::vector<std::string> Log;
  std::vector<TRect> Sheets;
  bool Fail = false;

private:
  TRect FPaper;
  TRecordingCanvas FCanvas;
};

class DocumentPrintTest : public ::testing::Test {
protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "documentprint_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    RegisterShapeBaseClasses();
    RegisterEffectShapeClasses();
    RegisterPageClasses();
    RegisterPolygonShapeClasses();
    Doc.AddPage();
    Doc.AddPage();
    ASSERT_EQ(Doc.PageCount(), 3);
  }
  TdtpDocument Doc;
};

TEST_F(DocumentPrintTest, SheetsAreTurnedWhenThatFitsBetterAndTheCurrentPageStays) {
  struct TRow {
    int W, H;
    bool Turned;
  } rows[] = {{3508, 2480, true}, {2480, 3508, false}};
  for (const TRow &r : rows) {
    TFakePrinter printer(r.W, r.H);
    Doc.SetPrinter(&printer);
    Doc.SetCurrentPageIndex(1);
    Doc.PrintPage(0);
    EXPECT_EQ(Doc.CurrentPageIndex(), 1);
    ASSERT_EQ(printer.Sheets.size(), 1u);
    const TRect box = printer.Sheets[0];
    // The A4 page fills the paper's long side either way; the box starts at the paper corner.
    EXPECT_GT(box.Width(), r.Turned ? 3400 : 2400) << r.W;
    EXPECT_GT(box.Height(), r.Turned ? 2400 : 3400) << r.W;
    EXPECT_GE(box.Left, -10);
    EXPECT_GE(box.Top, -20);
  }

  // An index without a page prints no sheet, in the middle of the list, at its end or at its
  // start.
  TFakePrinter printer(2480, 3508);
  Doc.SetPrinter(&printer);
  Doc.PrintPages({7, 0, 7, 1, 9}, 5);
  EXPECT_EQ(printer.Log, (std::vector<std::string>{"begin", "page", "end"}));
  ASSERT_EQ(printer.Sheets.size(), 2u);
  EXPECT_GT(printer.Sheets[0].Width(), 0);
  EXPECT_GT(printer.Sheets[1].Width(), 0);

  // A failing printer leaves the current page as it was.
  printer.Fail = true;
  Doc.SetCurrentPageIndex(2);
  EXPECT_THROW(Doc.PrintPageRange(0, 2), Exception);
  EXPECT_EQ(Doc.CurrentPageIndex(), 2);
  Doc.SetPrinter(nullptr);
}

QString RunTool(const QString &Program, const QStringList &Arguments) {
  TChildProcess p;
  if (!p.Start(Program, Arguments) || !p.WaitForFinished(30000)) return QString();
  return QString::fromLocal8Bit(p.Output());
}

TEST_F(DocumentPrintTest, TwoPagesToAPdfMatchOurOwnPageOutput) {
  const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  ASSERT_FALSE(pdfinfo.isEmpty()) << "poppler-utils missing";
  ASSERT_FALSE(pdftoppm.isEmpty()) << "poppler-utils missing";
  // Page 1: a red block in the top-left quarter; page 2: a blue one in the bottom-right.
  const TColor colours[2] = {TColor(0x0000FF), TColor(0xFF0000)};
  for (int i = 0; i < 2; ++i) {
    Doc.SetCurrentPageIndex(i);
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetFillColor(colours[i]);
    r->SetOutlineWidth(0);
    r->SetOutlineColor(colours[i]);
    r->SetBounds(i == 0 ? 0 : 105, i == 0 ? 0 : 148.5f, 105, 148.5f);
    Doc.AddShape(std::move(r));
  }
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("pages.pdf"));
  {
    QPrinter qprinter(QPrinter::HighResolution);
    SetUpPdf(qprinter, pdf, QPageSize::A4);
    TQtPrinter printer(qprinter);
    Doc.SetPrinter(&printer);
    Doc.SetCurrentPageIndex(2);
    Doc.PrintPageRange(0, 2);
    Doc.SetPrinter(nullptr);
    EXPECT_EQ(Doc.CurrentPageIndex(), 2);
  }
  const QString info = RunTool(pdfinfo, {pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+59[45](\\.\\d+)? x 84[12]")))) << info.toStdString();

  RunTool(pdftoppm, {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("p"))});
  for (int i = 0; i < 2; ++i) {
    QImage printed(dir.filePath(QStringLiteral("p-%1.png").arg(i + 1)));
    ASSERT_FALSE(printed.isNull()) << i;
    // Our own output of the same page at the printed picture's size.
    QImage own(printed.size(), QImage::Format_RGB32);
    own.fill(Qt::white);
    {
      QPainter painter(&own);
      TPainterCanvas canvas(painter);
      Doc.Pages(i)->RenderToDevice(canvas, TRect{0, 0, own.width(), own.height()}, 0, 0, false, false, true);
    }
    int differing = 0, total = 0;
    for (int y = 2; y < own.height() - 2; y += 3)
      for (int x = 2; x < own.width() - 2; x += 3) {
        const QColor a = printed.pixelColor(x, y), b = own.pixelColor(x, y);
        ++total;
        if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60)
          ++differing;
      }
    EXPECT_LT(differing * 50, total) << "page " << i << ": " << differing << " of " << total;
    const QColor corner = printed.pixelColor(i == 0 ? 5 : printed.width() - 5, i == 0 ? 5 : printed.height() - 5);
    EXPECT_GT(i == 0 ? corner.red() : corner.blue(), 200) << i;
  }
}

// The printer draws its pages on a thread of its own: each page shows the picture handed over
// for it, though the caller reuses its bitmap at once, in the order given, all of them in the
// file when the job ends.
TEST_F(DocumentPrintTest, QueuedPrinterPagesKeepTheirPicturesAndOrder) {
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  ASSERT_FALSE(pdftoppm.isEmpty()) << "poppler-utils missing";
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("queued.pdf"));
  const TColor32 colours[] = {TColor32::FromChannels(220, 30, 30, 255), TColor32::FromChannels(30, 200, 40, 255),
                              TColor32::FromChannels(40, 60, 210, 255)};
  {
    QPrinter qprinter(QPrinter::HighResolution);
    SetUpPdf(qprinter, pdf, QPageSize::A6);
    TQtPrinter printer(qprinter);
    printer.BeginDoc();
    const TRect paper = printer.PhysicalRect();
    TBitmap32 band(paper.Width(), paper.Height());
    for (int i = 0; i < 3; ++i) {
      if (i > 0) printer.NewPage();
      band.Clear(colours[i]);
      printer.Canvas().StretchBitmap(paper, band);
      band.Clear(clBlack32);
    }
    printer.EndDoc();
  }
  RunTool(pdftoppm, {QStringLiteral("-r"), QStringLiteral("10"), QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("q"))});
  for (int i = 0; i < 3; ++i) {
    const QImage page(dir.filePath(QStringLiteral("q-%1.png").arg(i + 1)));
    ASSERT_FALSE(page.isNull()) << i;
    const QColor c = page.pixelColor(page.width() / 2, page.height() / 2);
    EXPECT_NEAR(c.red(), colours[i].R(), 12) << i;
    EXPECT_NEAR(c.green(), colours[i].G(), 12) << i;
    EXPECT_NEAR(c.blue(), colours[i].B(), 12) << i;
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("q-4.png"))));
}

} // namespace
