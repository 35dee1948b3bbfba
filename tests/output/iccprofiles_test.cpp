// The ICC profile catalogue: lists by kind over folders searched recursively in any case of
// the extension, damaged files left out, and the sRGB profile made when no folder has one.

#include "output/iccprofiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList Descriptions(const QList<TIccProfileItem> &Items) {
  QStringList out;
  for (const TIccProfileItem &i : Items)
    out << i.Description;
  return out;
}

TEST(IccProfileCatalogTest, ListsByKindAndMakesTheMissingSrgbProfile) {
  QTemporaryDir folder, own;
  QDir(folder.path()).mkpath(QStringLiteral("sub"));
  ASSERT_TRUE(TIccProfileCatalog::WriteBuiltinSrgb(folder.filePath(QStringLiteral("sub/monitor.IcM")),
                                                   QStringLiteral("Monitor A")));
  const QString cmyk = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  const bool haveCmyk = QFile::copy(cmyk, folder.filePath(QStringLiteral("press.ICC")));
  QFile bad(folder.filePath(QStringLiteral("bad.icc")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a profile at all");
  bad.close();
  QFile(folder.filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);

  TIccProfileCatalog catalog({folder.path()}, own.path());
  EXPECT_EQ(Descriptions(catalog.Items(TIccProfileKind::ipkMonitorRgb)),
            (QStringList{QStringLiteral("Monitor A"), TIccProfileCatalog::SrgbDescription()}));
  // The made sRGB profile lies in the program's own folder and converts like any other.
  const QString srgb = catalog.SrgbPath();
  EXPECT_TRUE(srgb.startsWith(own.path())) << srgb.toStdString();
  TIccProfileItem item;
  EXPECT_TRUE(TIccProfileCatalog::ReadProfile(srgb, item));
  EXPECT_EQ(item.Text(), TIccProfileCatalog::SrgbDescription() + QStringLiteral("=") + srgb);
  EXPECT_EQ(TIccProfileCatalog::PathOfText(item.Text()), srgb);
  EXPECT_TRUE(catalog.Items(TIccProfileKind::ipkPrinter).isEmpty());
  if (haveCmyk) {
    ASSERT_EQ(catalog.Items(TIccProfileKind::ipkPrinterCmyk).size(), 1);
    EXPECT_EQ(catalog.DefaultCmykPath(), folder.filePath(QStringLiteral("press.ICC")));
  }
  // A second catalogue finds the made profile and makes no other.
  TIccProfileCatalog again({folder.path()}, own.path());
  EXPECT_EQ(again.SrgbPath(), srgb);
  EXPECT_EQ(QDir(own.path()).entryList(QDir::Files).size(), 1);

  EXPECT_TRUE(TIccProfileCatalog::ProfileClassAccepted(0x6D6E7472, 6));
  EXPECT_FALSE(TIccProfileCatalog::ProfileClassAccepted(0x6D6E7472, 12));
  EXPECT_TRUE(TIccProfileCatalog::ProfileClassAccepted(0x70727472, 12));
  EXPECT_FALSE(TIccProfileCatalog::ProfileClassAccepted(0x73636E72, 14)); // scanner
}

} // namespace
