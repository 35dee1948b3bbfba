// Small things a person meets on the way through a calendar: the orientation buttons beside
// the paper buttons, a page inserted before the first, and a CMYK picture saved under the name
// the person typed.

#include "editorsteps.h"
#include "fixtures.h"
#include "journey.h"

#include "engine/document/document.h"
#include "engine/document/page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QToolButton>

using namespace editorsteps;
using namespace journeyfixture;

namespace {

// Up to the first four bytes of the file. A file that cannot be opened gives an empty array, which
// is neither TIFF nor JPEG below, so a picture that was never written fails the kind check
// whichever kind was expected.
QByteArray Head(const QString &File) {
  QFile f(File);
  return f.open(QIODevice::ReadOnly) ? f.read(4) : QByteArray();
}

// The two TIFF byte orders. The length 4 is given because each mark holds a zero byte: without it
// the text would end there, leaving "II*" or "MM" to compare with four bytes read.
bool IsTiff(const QByteArray &Head) { return Head == QByteArray("II*\0", 4) || Head == QByteArray("MM\0*", 4); }
// Only the two bytes that start every JPEG are compared; those after them differ between files.
bool IsJpeg(const QByteArray &Head) { return Head.startsWith("\xFF\xD8"); }

} // namespace

// Landscape stays left of Portrait whichever paper is pressed, and each gives the page it names.
TEST(Journeys, TheOrientationButtonsStayInPlace) {
  TJourney j(QStringLiteral("orientation_buttons"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("frmMain/tsUser.Caption"), QStringLiteral("Settings"))));
  ASSERT_TRUE(j.ChooseTab(&j.Main(), j.Lng(QStringLiteral("frmMain/tsProjectSettings.Caption"), QStringLiteral("Project settings"))));
  j.Settle(100);
  auto *one = j.Main().findChild<QToolButton *>(QStringLiteral("sori1"));
  auto *two = j.Main().findChild<QToolButton *>(QStringLiteral("sori2"));
  ASSERT_TRUE(one && two && one->isVisible() && two->isVisible());
  // Looked up by caption at each call, so the test does not depend on which of the two objects
  // carries which text. When the first does not match, the second is returned unchecked, hence the
  // comparisons at the start of expectInPlace.
  auto button = [&](const char *Caption) { return one->text() == QLatin1String(Caption) ? one : two; };
  auto expectInPlace = [&](const char *When) {
    SCOPED_TRACE(When);
    QToolButton *landscape = button("Landscape"), *portrait = button("Portrait");
    ASSERT_NE(landscape, portrait);
    EXPECT_EQ(portrait->text(), QStringLiteral("Portrait"));
    EXPECT_LT(landscape->mapToGlobal(QPoint()).x(), portrait->mapToGlobal(QPoint()).x()) << "Landscape on the left";
    // A square page would count as upright here.
    const bool wide = doc.GetCurrentPage()->GetPageWidth() > doc.GetCurrentPage()->GetPageHeight();
    EXPECT_EQ(landscape->isChecked(), wide);
    EXPECT_EQ(portrait->isChecked(), !wide);
  };
  expectInPlace("at the start");
  // Taken before any paper is pressed. Comparing with it later also catches the pair moving
  // together, which the left-to-right check alone would pass.
  const QPoint left = button("Landscape")->mapToGlobal(QPoint());

  // "Paper": the paper table's first format, A3, upright.
  auto *paper = j.Main().findChild<QToolButton *>(QStringLiteral("sformat7"));
  ASSERT_TRUE(paper && paper->isVisible());
  j.Click(paper);
  j.Settle(300);
  ASSERT_NEAR(doc.GetCurrentPage()->GetPageWidth(), 297, 0.5);
  ASSERT_NEAR(doc.GetCurrentPage()->GetPageHeight(), 420, 0.5);
  expectInPlace("A3 pressed");
  EXPECT_EQ(button("Landscape")->mapToGlobal(QPoint()), left);
  j.Shot(QStringLiteral("a3"));

  // A3 keeps its sides and swaps them: 297 x 420 becomes 420 x 297, so the checked button must
  // change too.
  j.Click(button("Landscape"));
  j.Settle(300);
  EXPECT_NEAR(doc.GetCurrentPage()->GetPageWidth(), 420, 0.5);
  EXPECT_NEAR(doc.GetCurrentPage()->GetPageHeight(), 297, 0.5);
  expectInPlace("A3 turned");
  EXPECT_EQ(button("Landscape")->mapToGlobal(QPoint()), left);

  auto *photo = j.Main().findChild<QToolButton *>(QStringLiteral("sformat2"));
  ASSERT_TRUE(photo);
  j.Click(photo);
  j.Settle(300);
  // Pressed after the format, so the page ends upright whichever way the format itself laid it.
  j.Click(button("Portrait"));
  j.Settle(300);
  EXPECT_LT(doc.GetCurrentPage()->GetPageWidth(), doc.GetCurrentPage()->GetPageHeight());
  expectInPlace("the photo format upright");
  EXPECT_EQ(button("Landscape")->mapToGlobal(QPoint()), left);
  j.Shot(QStringLiteral("photo-upright"));
  QuitWithoutSaving(j);
}

// A page inserted before page 1 is named as every new page is, not by a bare number.
TEST(Journeys, APageInsertedBeforeTheFirst) {
  TJourney j(QStringLiteral("page_inserted"));
  ToTheEditor(j);
  const QString page = j.Lng(QStringLiteral("strStrona"));
  ASSERT_EQ(j.PageTabs(), QStringList{page + QStringLiteral(" 1")});
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Page"), QStringLiteral("Insert page here")}));
  j.Settle(100);
  // The new page stands first but takes the next number, so the tabs read 2, 1.
  EXPECT_EQ(j.PageTabs(), (QStringList{page + QStringLiteral(" 2"), page + QStringLiteral(" 1")}));
  EXPECT_EQ(j.Main().Document().CurrentPageIndex(), 0);
  j.Shot(QStringLiteral("inserted"));
  QuitWithoutSaving(j);
}

// The CMYK export writes what the typed name says: a TIFF under ".tif" with JPEG chosen, a JPEG
// under ".jpg" with TIFF chosen; a name of neither kind gets the chosen format's extension.
TEST(Journeys, ACmykPictureUnderTheNameTyped) {
  TJourney j(QStringLiteral("cmyk_names"));
  ToTheEditor(j);
  // File names are appended directly, so this has to end with a separator.
  const QString out = j.DocumentsFolder();
  const struct {
    const char *Format, *Typed, *Written;
    bool Tiff;
  } saves[] = {{"JPEG", "typed.tif", "typed.tif", true},
               {"TIFF", "typed.jpg", "typed.jpg", false},
               {"JPEG", "poster.print", "poster.print.jpg", false}};
  // Set up before the menu command that opens the dialog; all three saves run inside this one
  // opening.
  j.WhenModal(QStringLiteral("Export CMYK"), [&](QWidget &d) {
    for (const auto &s : saves) {
      SCOPED_TRACE(s.Typed);
      QAbstractButton *format = j.Button(&d, QString::fromLatin1(s.Format));
      ASSERT_TRUE(format);
      // Near the left edge, since a Qt radio button wider than its caption ignores clicks beyond
      // it.
      j.Click(format, QPoint(8, format->height() / 2));
      ASSERT_TRUE(format->isChecked());
      const QString written = out + QString::fromLatin1(s.Written);
      // The save dialog has the same title as the window it opens from. This answer and the
      // expected message are both registered before the click that needs them.
      j.WhenModal(QStringLiteral("Export CMYK"), [&j, &s, out](QWidget &save) { j.TypeFileName(save, out + QString::fromLatin1(s.Typed)); });
      ExpectMessage(j, QStringLiteral("Information"), {QString::fromLatin1(s.Written)});
      j.ClickButton(&d, QStringLiteral("Save as JPEG (CMYK)"));
      // The file is read only once the save dialog and the message are gone and this dialog is in
      // front again.
      j.WaitFor([&] { return QApplication::activeModalWidget() == &d; });
      const QByteArray head = Head(written);
      EXPECT_EQ(IsTiff(head), s.Tiff) << head.toHex().toStdString();
      EXPECT_EQ(IsJpeg(head), !s.Tiff) << head.toHex().toStdString();
      // In the first round JPEG was clicked but "typed.tif" was written, so TIFF must now be the
      // checked one.
      EXPECT_TRUE(j.Button(&d, QString::fromLatin1(s.Tiff ? "TIFF" : "JPEG"))->isChecked()) << "the dialog shows what was written";
    }
    j.ClickButton(&d, QStringLiteral("Close"));
  });
  ASSERT_TRUE(j.ChooseMenu({j.Lng(QStringLiteral("frmMain/mniFile1.Caption"), QStringLiteral("File")),
                            QStringLiteral("Export as Image..."), QStringLiteral("CMYK")}));
  ASSERT_TRUE(j.WaitForModals(60000));
  // The extension is added to the typed name, giving "poster.print.jpg"; nothing may be left under
  // the bare name.
  EXPECT_FALSE(QFile::exists(out + QStringLiteral("poster.print")));
  if (j.Main().Document().Modified()) QuitWithoutSaving(j);
  else j.Stop();
}
