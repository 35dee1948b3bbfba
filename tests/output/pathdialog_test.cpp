// The folder dialog: the next free "New folder" name, a rename that OK ends before it closes,
// Cancel while renaming, and the last-used list.

#include "output/pathdialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test calls this first, as no environment is registered here; later calls find the
// application and do nothing. The statics outlive it, as QApplication refers to them.
void App() {
  static int argc = 1;
  static char name[] = "pathdialog_test";
  static char *argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

TEST(PathDialogTest, CreateTakesTheNextFreeNameAndOkEndsTheRenameFirst) {
  App();
  QTemporaryDir dir;
  for (const char *name : {"New folder1", "New folder2"}) ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(name)));
  TPathDialogFormEx dialog;
  QStringList errors;
  // Collects error texts in a list, which must still be empty at the end.
  dialog.ShowError = [&](const QString &Text) { errors << Text; };
  dialog.show();
  ASSERT_TRUE(dialog.SetSelectedPath(dir.path()));
  // The path was set without a closing slash and is reported with one.
  EXPECT_EQ(dialog.SelectedPath(), dir.path() + QStringLiteral("/"));
  EXPECT_TRUE(dialog.CreateButton()->isEnabled());

  // Names 1 and 2 are taken, so 3 is made on disk at once, and the rename starts on a folder that
  // already exists.
  dialog.CreateClicked();
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("New folder3"))).isDir());
  EXPECT_EQ(dialog.SelectedPath(), dir.filePath(QStringLiteral("New folder3/")));
  ASSERT_TRUE(dialog.IsEditing());
  auto *editor = dialog.findChild<QLineEdit *>();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("Holidays"));
  // The typed name outlasts this Cancel: the folder is called "Holidays" after the OK that
  // follows.
  dialog.CancelClicked();
  EXPECT_TRUE(dialog.isVisible()) << "Cancel while renaming keeps the dialog";
  dialog.OkClicked();
  EXPECT_TRUE(dialog.isVisible()) << "the first OK ends the rename";
  EXPECT_FALSE(dialog.IsEditing());
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Holidays"))).isDir());
  // With no rename open, OK now closes the dialog as accepted.
  dialog.OkClicked();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(errors.isEmpty());
}

TEST(PathDialogTest, LastUsedEntriesSelectOnlyExistingFolders) {
  App();
  QTemporaryDir dir;
  TPathDialogFormEx dialog;
  dialog.SetSelectedPath(dir.path());
  // Entry 0 was never created and entry 1 exists, so the first click has to leave the selection
  // alone and the second has to move it.
  dialog.LastUsed()->addItems({dir.filePath(QStringLiteral("gone")), QDir::homePath()});
  dialog.LastUsedClicked(0);
  EXPECT_EQ(dialog.SelectedPath(), dir.path() + QStringLiteral("/"));
  dialog.LastUsedClicked(1);
  EXPECT_EQ(dialog.SelectedPath(), QDir::homePath() + QStringLiteral("/"));
  EXPECT_FALSE(dialog.SetSelectedPath(dir.filePath(QStringLiteral("gone"))));
}

} // namespace
