// The print preview with the dialogs faked: the preview picture, pages 2 to 3 of four printed
// to PDF at true size on a printer with 5 mm margins (checked with the system's PDF tools), and
// colour management through a profile that swaps red and green, which leaves the document as
// it was after the run and after a cancel.

#include "effects/coloreffects.h"
#include "engine/storage/xmlfactory.h"
#include "output/iccprofiles.h"
#include "output/printerservice.h"
#include "output/printersetup.h"
#include "output/printpreview.h"
#include "platform/xml/nativexml.h"
#include "tests/output/outputtestkit.h"
#include "tests/platform/swapprofile.h"

#include <QComboBox>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QToolButton>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TOutputEnvironment);

// An RGB output profile whose red and green primaries are sRGB's green and red.
void WriteSwapProfile(const QString &Path) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(SwapRedGreenProfile("Swap red and green", cmsSigOutputClass));
}

class PrintPreviewTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(FindTool("pdfinfo").isEmpty()) << "poppler-utils missing";
    TdtpDocument &doc = S.Doc;
    while (doc.PageCount() < 4)
      doc.AddPage();
    // Pages 2 and 3 carry a red block 20 mm from the left, 30 mm from the top.
    for (int i = 1; i <= 2; ++i) {
      doc.SetCurrentPageIndex(i);
      AddBlock(doc, 20, 30, 30, 30, TColor(0x0000FF));
    }
    doc.SetCurrentPageIndex(1);
    WriteSwapProfile(Profiles.filePath(QStringLiteral("swap.icc")));
    Catalog = std::make_unique<TIccProfileCatalog>(QStringList{Profiles.path()}, S.DataFolder());
    D.PdfFile = S.Folder + QStringLiteral("out.pdf");
    D.From = 2, D.To = 3;
  }
  QStringList NoQueues;
  TPrinterService Printers{&NoQueues};
  TFakeOutputServices S;
  TFakeOutputDialogs D;
  QTemporaryDir Profiles;
  std::unique_ptr<TIccProfileCatalog> Catalog;

  // The first column of red (or green) in the picture's row through the block.
  static int FirstColumn(const QImage &Image, int Row, bool Green) {
    for (int x = 0; x < Image.width(); ++x) {
      const QColor c = Image.pixelColor(x, Row);
      if ((Green ? c.green() > 150 && c.red() < 100 : c.red() > 150 && c.green() < 100) && c.blue() < 100) return x;
    }
    return -1;
  }
  // The printed page Page (1-based) at 50 dpi.
  QImage Raster(int Page) {
    RunTool(FindTool("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), D.PdfFile,
                                   S.Folder + QStringLiteral("p")});
    return QImage(S.Folder + QStringLiteral("p-%1.png").arg(Page));
  }
  QByteArray PagesXml() {
    QByteArray all;
    for (int p = 0; p < S.Doc.PageCount(); ++p)
      for (int i = 0; i < S.Doc.Pages(p)->GetShapeCount(); ++i) {
        auto doc = CreateXmlDocument(QStringLiteral("shape"));
        S.Doc.Pages(p)->GetShapes(i)->SaveToXml(doc->Root());
        all += doc->WriteToString();
      }
    return all;
  }
};

TEST_F(PrintPreviewTest, PreviewShowsTheSheetAndPagesTwoToThreePrintCentredOnTheSheet) {
  TfrmPrint form(S, Printers, *Catalog, D);
  form.FormShow();
  EXPECT_EQ(form.PrinterLabel(), QStringLiteral("PDF"));
  EXPECT_EQ(form.SettingsLabel(), QStringLiteral("300 DPI  209.9x297")); // A4 in whole points
  EXPECT_TRUE(form.PrintEnabled());
  EXPECT_EQ(form.PreviewPageIndex(), 1);
  // 300 dpi: divisor 2, the sheet at 150 dpi; the page fills it, the block 20 mm in.
  ASSERT_NE(form.Geometry(), nullptr);
  EXPECT_EQ(form.Geometry()->Divisor(), 2);
  EXPECT_EQ(form.PreviewImage().size(), QSize(form.Geometry()->BitmapWidth(), form.Geometry()->BitmapHeight()));
  const int row = qRound(45 / 25.4 * 150);
  EXPECT_NEAR(FirstColumn(form.PreviewImage(), row, false), 20 / 25.4 * 150, 1.5);

  // The driver settings give the printer 5 mm margins; they are kept in its settings file.
  D.OnPageSetup = [](QPrinter &P) { P.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter); };
  form.sSpeedButton2Click();
  EXPECT_TRUE(QFileInfo::exists(TPrinterService::SetupFileName(S.Folder, QStringLiteral("PDF"))));
  EXPECT_GT(Printers.PaintRect().left(), 50);

  form.btnPrintClick();
  EXPECT_EQ(D.LastPageCount, 4);
  const QString info = RunTool(FindTool("pdfinfo"), {D.PdfFile});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+59[45](\\.\\d+)? x 84[12]")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("Orvatia"))) << info.toStdString();
  // True size: the block lies 20 mm from the sheet's edge, not 20 mm from the printable area.
  const QImage printed = Raster(1);
  ASSERT_FALSE(printed.isNull());
  EXPECT_NEAR(FirstColumn(printed, qRound(45 / 25.4 * 50), false), 20 / 25.4 * 50, 1.0);
  EXPECT_EQ(S.Doc.CurrentPageIndex(), 1);
  form.FormCloseQuery();

  // A reopened preview takes the kept margins from the settings file.
  TfrmPrint again(S, Printers, *Catalog, D);
  again.FormShow();
  EXPECT_GT(Printers.PaintRect().left(), 50);
  again.FormCloseQuery();
}

// A small page printed to PDF: the sheet is the page's own size until a paper is chosen for
// the PDF output in its settings; then that paper, with the page centred on it.
TEST_F(PrintPreviewTest, ThePdfSheetIsThePagesOwnSizeUntilAPaperIsChosen) {
  for (int p = 0; p < S.Doc.PageCount(); ++p) {
    S.Doc.Pages(p)->SetPageWidth(152.4f);
    S.Doc.Pages(p)->SetPageHeight(101.6f);
  }
  TfrmPrint form(S, Printers, *Catalog, D);
  form.FormShow();
  EXPECT_EQ(form.SettingsLabel(), QStringLiteral("300 DPI  152.4x101.6"));
  ASSERT_NE(form.Geometry(), nullptr);
  EXPECT_EQ(form.PreviewImage().size(), QSize(900, 600)) << "the sheet at 150 dpi is the page";
  form.btnPrintClick();
  QString info = RunTool(FindTool("pdfinfo"), {D.PdfFile});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+432(\\.\\d+)? x 288(\\.\\d+)? pts"))))
      << info.toStdString();
  // The block lies 20 mm from the sheet's left edge: the page fills the sheet.
  QImage printed = Raster(1);
  ASSERT_FALSE(printed.isNull());
  EXPECT_NEAR(FirstColumn(printed, qRound(45 / 25.4 * 50), false), 20 / 25.4 * 50, 1.0);

  // A4 chosen in the PDF output's settings: kept, and the page printed centred on it.
  D.OnPageSetup = [](QPrinter &P) {
    P.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
  };
  form.sSpeedButton2Click();
  EXPECT_EQ(form.SettingsLabel(), QStringLiteral("300 DPI  297x209.9"));
  QFile::remove(D.PdfFile);
  form.btnPrintClick();
  info = RunTool(FindTool("pdfinfo"), {D.PdfFile});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+84[12](\\.\\d+)? x 59[45]")))) << info.toStdString();
  printed = Raster(1);
  ASSERT_FALSE(printed.isNull());
  EXPECT_NEAR(FirstColumn(printed, qRound((45 + (210 - 101.6) / 2) / 25.4 * 50), false),
              (20 + (297 - 152.4) / 2) / 25.4 * 50, 1.5);
  form.FormCloseQuery();
}

TEST_F(PrintPreviewTest, ColourManagementConvertsForThePrinterAndLeavesTheDocumentAsItWas) {
  // One shape already carries a CMYK effect of its own.
  TdtpEffectShape *shape = dynamic_cast<TdtpEffectShape *>(S.Doc.Pages(2)->GetShapes(0));
  ASSERT_NE(shape, nullptr);
  auto own = std::make_unique<TdtpCMYKEffect>();
  own->SetSrcProfile("a.icc");
  own->SetDestProfile("b.icc");
  shape->AddEffect(std::move(own));
  S.Doc.SetModified(false);
  const QByteArray before = PagesXml();

  TfrmPrint form(S, Printers, *Catalog, D);
  form.FormShow();
  form.sEnabledCmyk1->setChecked(true);
  form.sEnabledCmyk1Click();
  ASSERT_EQ(form.scmykprofil->count(), 1);
  form.scmykprofil->setCurrentIndex(0);
  form.btnPrintClick();
  EXPECT_EQ(PagesXml(), before);
  EXPECT_FALSE(S.Doc.Modified());
  const QImage printed = Raster(1);
  ASSERT_FALSE(printed.isNull());
  const int row = qRound(45 / 25.4 * 50);
  EXPECT_EQ(FirstColumn(printed, row, false), -1);
  EXPECT_NEAR(FirstColumn(printed, row, true), 20 / 25.4 * 50, 1.0);

  // A cancelled print dialog gives the document back as well.
  D.PrintAnswer = false;
  form.btnPrintClick();
  EXPECT_EQ(PagesXml(), before);
  // Without a printer profile the user is told, and nothing prints.
  form.scmykprofil->setCurrentIndex(-1);
  D.PrintAnswer = true;
  const int dialogs = D.PrintDialogs;
  form.btnPrintClick();
  EXPECT_EQ(D.PrintDialogs, dialogs);
  EXPECT_EQ(S.Messages.size(), 1);
  form.FormCloseQuery();
  EXPECT_TRUE(S.Settings.EnableColorMgmt);
}

// The shipped language files: captions and hints in Polish, English where the form's own
// texts are Polish.
TEST_F(PrintPreviewTest, CaptionsComeFromTheShippedLanguageFiles) {
  const QString folder = QStringLiteral(ORV_TEST_DATA "/../../resources/lang");
  TLangManager lang(folder + QStringLiteral("/English.lng"));
  lang.ScanForLangFiles(folder);
  S.Lang = &lang;
  {
    TfrmPrint form(S, Printers, *Catalog, D);
    EXPECT_EQ(form.sDopasuj1->text(), QStringLiteral("Fit to paper format"));
  }
  lang.SetLanguageID(1045);
  TfrmPrint form(S, Printers, *Catalog, D);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Drukuj"));
  EXPECT_EQ(form.sDopasuj1->text(), QStringLiteral("Dopasuj do formatu papieru"));
  EXPECT_EQ(form.findChild<QPushButton *>(QStringLiteral("sBitBtn6"))->text(), QStringLiteral("Drukuj"));
  EXPECT_EQ(form.findChild<QToolButton *>(QStringLiteral("sSpeedButton5"))->toolTip(), QStringLiteral("Następna strona"));
  S.Lang = nullptr;
}

} // namespace
