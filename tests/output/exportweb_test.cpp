// The web export: file-size texts, the starting sizes of A4 and small pages, linked sizes, and
// Save writing exactly the bytes whose size is shown.

#include "output/exportweb.h"
#include "tests/output/outputtestkit.h"

#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>

namespace {

const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TOutputEnvironment);

TEST(ExportWebTest, FormatFileSize) {
  struct TRow {
    double Bytes;
    const char *Text;
  } rows[] = {{0, "0.00 B"}, {1023, "1,023.00 B"}, {1024, "1.00 kB"}, {1536, "1.50 kB"},
              {3.5 * 1024 * 1024, "3.50 MB"}, {2048.0 * 1024 * 1024 * 1024 * 1024, "2,048.00 TB"}};
  for (const TRow &r : rows)
    EXPECT_EQ(TfrmExport::FormatFileSize(r.Bytes, QLocale::c()), QString::fromLatin1(r.Text)) << r.Bytes;
  EXPECT_EQ(TfrmExport::FormatFileSize(1536, QLocale(QLocale::German)), QStringLiteral("1,50 kB"));
}

TEST(ExportWebTest, StartingSizesLinkedSizesAndSavedBytes) {
  TFakeOutputServices s;
  TFakeOutputDialogs d;
  {
    TfrmExport form(s, d);
    form.FormShow();
    EXPECT_EQ(form.SourceSize(), QSize(2480, 3508));
    EXPECT_EQ(form.sdWidth->value(), 1240);
    EXPECT_EQ(form.sdHeight->value(), 1754);
    EXPECT_EQ(form.Result().size(), QSize(1240, 1754));
    form.sdWidth->setValue(620);
    EXPECT_EQ(form.sdHeight->value(), 877);
    EXPECT_EQ(form.Result().size(), QSize(620, 877));
    // The source view shows the rendered page beside the result, and the result follows its
    // scrolling.
    form.resize(900, 600);
    form.show();
    auto *source = form.findChild<QLabel *>(QStringLiteral("impreview1"));
    auto *result = form.findChild<QLabel *>(QStringLiteral("impreview2"));
    ASSERT_TRUE(source && result);
    EXPECT_TRUE(source->isVisible());
    EXPECT_TRUE(result->isVisible());
    EXPECT_EQ(source->pixmap().size(), QSize(2480, 3508));
    EXPECT_EQ(source->pixmap().toImage().pixel(10, 10), qRgb(255, 255, 255));
    auto *sourceView = qobject_cast<QScrollArea *>(source->parentWidget()->parentWidget());
    auto *resultView = qobject_cast<QScrollArea *>(result->parentWidget()->parentWidget());
    ASSERT_TRUE(sourceView && resultView);
    sourceView->verticalScrollBar()->setValue(300);
    EXPECT_EQ(resultView->verticalScrollBar()->value(), 300);
    form.hide();
    // Save writes the measured bytes: the shown size is the file's size.
    d.SaveName = s.Folder + QStringLiteral("web.jpg");
    ASSERT_TRUE(form.sBitBtn1Click());
    QFile saved(d.SaveName);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), form.Encoded());
    EXPECT_TRUE(form.FileSizeText().endsWith(TfrmExport::FormatFileSize(double(saved.size()), QLocale::c())));
    EXPECT_EQ(s.DocumentsFolder(), s.Folder);
    form.FormCloseQuery();
    EXPECT_TRUE(s.Doc.UndoEnabled());
    EXPECT_EQ(s.Settings.ResizeWidth, 620);
  }
  // A page 80 mm wide and 100 mm high starts at its full size.
  s.Doc.GetCurrentPage()->SetBounds(0, 0, 80, 100);
  TfrmExport small(s, d);
  small.FormShow();
  EXPECT_EQ(small.sdWidth->value(), 945);
  EXPECT_EQ(small.sdHeight->value(), 1181);
  small.FormCloseQuery();
}

} // namespace
