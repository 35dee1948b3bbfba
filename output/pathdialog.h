#pragma once
// TPathDialogFormEx: the modal "Select directory" dialog: a folder tree of the file system
// (rooted at "/", the home folder open at first), a list of last used folders below it, and
// OK, Cancel and "Create", which makes a new folder and starts renaming it in place.

#include <QDialog>
#include <functional>

class QFileSystemModel;
class QLabel;
class QListWidget;
class QPushButton;
class TFolderTreeView;

class TPathDialogFormEx : public QDialog {
public:
  // At most this many "New folder<n>" names are tried.
  static constexpr int MaxNewFolderNumber = 10000;

  explicit TPathDialogFormEx(QWidget *Parent = nullptr);
  ~TPathDialogFormEx() override;

  QLabel *Heading() const { return sLabel1; }
  QListWidget *LastUsed() const { return sLastUsed1; }
  QPushButton *CreateButton() const { return sBitBtn3; }
  // The folder selected in the tree, with "/" at the end; empty when none is.
  QString SelectedPath() const;
  // Selects an existing folder in the tree; false when Path is none.
  bool SetSelectedPath(const QString &Path);
  // A new folder's name is being typed in the tree.
  bool IsEditing() const;
  // Shows a message; the skinned message box unless a test puts its own in.
  std::function<void(const QString &Text)> ShowError;

  // The handlers.
  void SelectionChanged();
  void CreateClicked();
  void LastUsedClicked(int Row);
  void OkClicked();
  void CancelClicked();

private:
  QLabel *sLabel1;
  QFileSystemModel *FModel;
  TFolderTreeView *sShellTreeView1;
  QListWidget *sLastUsed1;
  QPushButton *sBitBtn1, *sBitBtn2, *sBitBtn3;
};
