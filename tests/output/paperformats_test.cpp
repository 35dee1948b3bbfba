// The paper-format editor: one question before a delete and a delete only on Yes, edits stored
// as typed, a name with a quote, and a missing "paper.adb" made.

#include "output/paperformats.h"
#include "tests/output/outputtestkit.h"

#include <QFileInfo>
#include <QTableView>

namespace {

const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TOutputEnvironment);

TEST(PaperFormatsTest, DeleteAsksOnceAndEditsAreStored) {
  TFakeOutputServices s;
  ASSERT_FALSE(QFileInfo::exists(s.DataFolder() + QStringLiteral("paper.adb")));
  TPaperDatabase db(s.DataFolder());
  EXPECT_TRUE(QFileInfo::exists(s.DataFolder() + QStringLiteral("paper.adb")));
  TfrmPaper form(s, db);
  form.InsertRow();
  TPaperTableModel &m = form.Model();
  ASSERT_EQ(m.rowCount(), 1);
  EXPECT_TRUE(m.setData(m.index(0, 0), QStringLiteral("Kid's A4"), Qt::EditRole));
  m.setData(m.index(0, 1), 210.5, Qt::EditRole);
  m.setData(m.index(0, 2), 297, Qt::EditRole);
  m.setData(m.index(0, 3), QStringLiteral("cm"), Qt::EditRole);
  const auto row = db.FindByName(QStringLiteral("Kid's A4"));
  ASSERT_TRUE(row.has_value());
  EXPECT_DOUBLE_EQ(row->Width, 210.5);
  EXPECT_EQ(row->Units, QStringLiteral("cm"));

  form.sDBGrid1->setCurrentIndex(m.index(0, 0));
  s.Answer = mrNo;
  form.DeleteCurrent();
  EXPECT_EQ(s.Messages, QStringList{QStringLiteral("[deleter]")});
  EXPECT_EQ(db.Count(), 1);
  s.Answer = mrYes;
  form.DeleteCurrent();
  EXPECT_EQ(s.Messages.size(), 2);
  EXPECT_EQ(db.Count(), 0);
  EXPECT_EQ(m.rowCount(), 0);
}

} // namespace
