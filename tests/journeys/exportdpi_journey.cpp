// The page exported for a print shop in the formats that used to say 96 dpi: Tools → Export as
// Image → 300 DPI, the file type chosen in the save dialog's list, the name typed; the file's
// resolution and channels read back with ImageMagick, as the shop's software reads them.

#include "journey.h"
#include "fixtures.h"
#include "tests/childprocess.h"

#include "engine/document/document.h"

#include <QComboBox>
#include <QFileInfo>

using namespace journeyfixture;

namespace {

std::string Identify(const QString &File, const char *Format) {
  TChildProcess p;
  if (!p.Start(QStringLiteral("identify"), {QStringLiteral("-format"), QString::fromLatin1(Format), File}) ||
      !p.WaitForFinished(60000) || p.ExitCode() != 0) {
    ADD_FAILURE() << "identify " << File.toStdString() << ": " << p.Error().toStdString() << p.Errors().toStdString();
    return {};
  }
  return QString::fromUtf8(p.Output()).trimmed().toStdString();
}

} // namespace

TEST(Journeys, PageExportsRecordTheirResolutionWithoutAlpha) {
  TJourney j(QStringLiteral("export_dpi"));
  const QString out = j.DocumentsFolder();
  const QString project = out + QStringLiteral("calendar.ovp");
  WriteProject(project, 1);
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  j.Start({project});
  ASSERT_TRUE(j.WaitForModals());

  struct TExport {
    const char *Type; // the entry of the dialog's file type list
    const char *File; // the name typed without an extension gets the type's
    const char *Expected;
  } exports[] = {
      {"TIFF Bitmap (*.tif *.tiff)", "shop.tif", "TIFF 2480 3508 300x300 PixelsPerInch False"},
      // BMP keeps pixels per metre: 300 dpi is 118.11 per centimetre.
      {"Windows Bitmap (*.bmp *.dib *.rle)", "shop.bmp", "BMP3 2480 3508 118.11x118.11 PixelsPerCentimeter False"},
  };
  for (const TExport &e : exports) {
    SCOPED_TRACE(e.Type);
    j.WhenModal(QStringLiteral("Save As"), [&](QWidget &d) {
      // The list beside "Files of type:" (Qt's dialog gives that label no buddy).
      auto *types = d.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
      ASSERT_TRUE(types);
      ASSERT_TRUE(j.ChooseInCombo(types, QString::fromLatin1(e.Type)));
      j.Shot(QStringLiteral("save-as-") + QFileInfo(QString::fromLatin1(e.File)).suffix());
      j.TypeFileName(d, QFileInfo(QString::fromLatin1(e.File)).completeBaseName());
    });
    ASSERT_TRUE(j.ChooseMenu({QStringLiteral("Tools"), QStringLiteral("Export as Image..."), QStringLiteral("300 DPI")}));
    ASSERT_TRUE(j.WaitForModals());
    const QString file = out + QString::fromLatin1(e.File);
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_EQ(Identify(file, "%m %w %h %[resolution.x]x%[resolution.y] %U %A"), e.Expected);
  }
}
