/*
 * Fills a temporary folder with files, links and a subfolder, then compares the listing's names
 * and modification times with times read file by file.
 */
#include "platform/core/filetime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

TEST(FolderListing, ListsFilesAndLinksToFilesWithTheirTimesButNoFolders) {
  QTemporaryDir Dir;
  const QString Root = Dir.path() + u'/';
  // A failed ASSERT_TRUE leaves only this lambda, which must return void for it. F closes on
  // return, so the data is written before any time is read.
  auto Make = [&](const QString &Name) {
    QFile F(Root + Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("x");
  };
  Make(QStringLiteral("a.jpg"));
  Make(QStringLiteral(".hidden.jpg"));
  Make(QStringLiteral("skipped.txt"));
  Make(QStringLiteral("Łódź.jpg"));
  // The .jpg ending passes the name filter, so only being a folder can keep this entry out.
  ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("folder.jpg")));
  ASSERT_TRUE(QFile::link(Root + QStringLiteral("a.jpg"), Root + QStringLiteral("link.jpg")));
  ASSERT_TRUE(QFile::link(Root + QStringLiteral("folder.jpg"), Root + QStringLiteral("folderlink.jpg")));
  ASSERT_TRUE(QFile::link(Root + QStringLiteral("gone"), Root + QStringLiteral("broken.jpg")));

  // Keyed by name, so the order of the listing does not matter.
  std::map<QString, int64_t> Listed;
  for (const TFolderFile &F :
       ListFolderFiles(Dir.path(), [](const QString &Name) { return !Name.endsWith(QStringLiteral(".txt")); }))
    Listed[F.Name] = F.ModifyNs;
  const int64_t Time = FileModifyTimeNs(Root + QStringLiteral("a.jpg"));
  // Zero is what the broken link reports, so a real time must differ from it.
  ASSERT_GT(Time, 0);
  // link.jpg carries its target's time.
  const std::map<QString, int64_t> Expected = {{QStringLiteral("a.jpg"), Time},
                                               {QStringLiteral(".hidden.jpg"), FileModifyTimeNs(Root + QStringLiteral(".hidden.jpg"))},
                                               {QStringLiteral("Łódź.jpg"), FileModifyTimeNs(Root + QStringLiteral("Łódź.jpg"))},
                                               {QStringLiteral("link.jpg"), Time},
                                               {QStringLiteral("broken.jpg"), 0}};
  EXPECT_EQ(Listed, Expected);

  EXPECT_TRUE(ListFolderFiles(Root + QStringLiteral("missing"), [](const QString &) { return true; }).empty());
}
