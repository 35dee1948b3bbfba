// The content shipped in the program folder: every picture of the browser's tabs and of the
// texture dialog reads, every frame has its mask, and every style, text effect and object
// reads back into effects and shapes.
#include "app/editing/insertcommands.h"
#include "effects/stylefiles.h"
#include "engine/document/document.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/pictureprobe.h"
#include "engine/text/polygontext.h"
#include "platform/core/folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Walks the content folders below the program folder and puts what it finds through the functions
// that read pictures, styles, text effects and objects. FilesIn gathers the paths for both tests,
// subfolders included, and sorts them so that failures come in a steady order. The minimum counts
// matter as much as the checks on single files: a folder that is missing gives an empty list, and
// a loop over it would pass without checking anything. Folder names are joined straight to
// ProgramFolder(), so that path has to end with a separator.
QStringList FilesIn(const QString &Folder, const QStringList &Patterns) {
  QStringList Files;
  QDirIterator It(ProgramFolder() + Folder, Patterns, QDir::Files, QDirIterator::Subdirectories);
  while (It.hasNext()) Files << It.next();
  Files.sort();
  return Files;
}

TEST(ShippedContent, EveryPictureReadsAndEveryFrameHasItsMask) {
  const struct {
    const char *Folder;
    int AtLeast;
  } Kinds[] = {{"backgrounds", 12}, {"masks", 12}, {"frames", 12}, {"cliparts", 12}, {"textures", 12}};
  for (const auto &Kind : Kinds) {
    const QStringList Pictures = FilesIn(QString::fromLatin1(Kind.Folder), {QStringLiteral("*.jpg"), QStringLiteral("*.png")});
    EXPECT_GE(Pictures.size(), Kind.AtLeast) << Kind.Folder;
    for (const QString &File : Pictures) {
      EXPECT_TRUE(DecodesToPicture(File, 210, 297, 150)) << File.toStdString();
      // The limit is 300 * 1024 = 307200 bytes, and a file of exactly that size already fails.
      EXPECT_LT(QFileInfo(File).size(), 300 * 1024) << File.toStdString();
      // The mask lies beside its frame under the same base name. completeBaseName drops just the
      // last suffix, so a frame "a.b.png" needs "a.b.msk".
      if (QString::fromLatin1(Kind.Folder) == u"frames") {
        const QString Mask = QFileInfo(File).path() + u'/' + QFileInfo(File).completeBaseName() + QStringLiteral(".msk");
        EXPECT_TRUE(DecodesToPicture(Mask, 210, 297, 150)) << Mask.toStdString();
      }
    }
  }
  // Texture groups are the folders of the texture dialog.
  EXPECT_GE(QDir(ProgramFolder() + QStringLiteral("textures")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
}

TEST(ShippedContent, StylesTextEffectsAndObjectsReadBack) {
  TdtpDocument Doc;
  const QStringList Styles = FilesIn(QStringLiteral("styles"), {QStringLiteral("*.vsl")});
  EXPECT_GE(Styles.size(), 12);
  EXPECT_GE(QDir(ProgramFolder() + QStringLiteral("styles")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3)
      << "categories of the Effect tab";
  for (const QString &File : Styles) {
    auto Photo = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap *P = Photo.get();
    // The document takes the photo over here, so the checks below go through the raw pointer taken
    // before the move.
    Doc.AddShape(std::move(Photo));
    // As a tile of the Effect tab gives it: the preview's name.
    ASSERT_TRUE(QFileInfo::exists(StylePreviewName(File, TStyleKind::skStyle))) << File.toStdString();
    // The function gets the preview's name, not the path of the .vsl file, so this also tests the
    // way back from a preview to its style.
    EXPECT_TRUE(ApplyStyleFile(*P, StylePreviewName(File, TStyleKind::skStyle))) << File.toStdString();
    EXPECT_GE(P->EffectCount(), 1) << File.toStdString();
  }
  const QStringList Effects = FilesIn(QStringLiteral("textfx"), {QStringLiteral("*.tfx")});
  EXPECT_GE(Effects.size(), 12);
  for (const QString &File : Effects) {
    auto Text = std::make_unique<TdtpPolygonText>();
    TdtpPolygonText *T = Text.get();
    Doc.AddShape(std::move(Text));
    ASSERT_TRUE(QFileInfo::exists(StylePreviewName(File, TStyleKind::skTextEffect))) << File.toStdString();
    EXPECT_TRUE(ApplyTextEffectFile(*T, StylePreviewName(File, TStyleKind::skTextEffect))) << File.toStdString();
    // A text effect may consist of an outline alone, which is a property of the font and adds
    // nothing to the effect list.
    EXPECT_TRUE(T->EffectCount() >= 1 || T->FontUseOutline()) << File.toStdString();
  }
  const QStringList Objects = FilesIn(QStringLiteral("objects"), {QStringLiteral("*.qbw")});
  EXPECT_GE(Objects.size(), 12);
  for (const QString &File : Objects) {
    std::unique_ptr<TdtpShape> Read = ReadObjectFile(File);
    // Read is empty once the shape has moved into the document, hence the pointer kept for the
    // width check.
    TdtpShape *Shape = Read.get();
    EXPECT_NE(Shape->ClassName(), QStringLiteral("TdtpShape")) << File.toStdString();
    Doc.AddShape(std::move(Read));
    EXPECT_GT(Shape->DocWidth(), 1) << File.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(File).path() + u'/' + QFileInfo(File).completeBaseName() + QStringLiteral(".jpg")));
  }
}

} // namespace
