/*
 * Lets the person pick a folder from a tree of the file system or from a list of last used ones,
 * or make a new folder and name it in place. The tree's current item is the one source of the
 * selection: the list and the start folder go through SetSelectedPath, and SelectedPath reads the
 * item back. Each change of it runs SelectionChanged, which enables OK and Create only on an
 * existing folder. While a name is being typed, OK ends the edit instead of closing the dialog,
 * and the Cancel button does nothing.
 */
#include "output/pathdialog.h"

#include "platform/core/folders.h"
#include "platform/ui/messdlgs.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

// The tree view with its editing state and the end of an edit that keeps the typed name.
class TFolderTreeView : public QTreeView {
public:
  using QTreeView::QTreeView;
  // state() is protected in QAbstractItemView, so the dialog can ask for it only through this
  // subclass.
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
  // The typed text has to be committed before the editor closes, since closing alone would drop
  // it. Without an open editor nothing happens.
  void EndEdit() {
    if (QWidget *editor = indexWidget(currentIndex())) {
      commitData(editor);
      closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
  }
};

TPathDialogFormEx::TPathDialogFormEx(QWidget *Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("PathDialogFormEx"));
  setWindowTitle(QStringLiteral("Select directory"));
  setMinimumSize(275, 250);
  resize(360, 420);
  ShowError = [this](const QString &Text) { LocalizedMessageDlg(Text, TMsgDlgType::mtError, mbOK, 0, 0); };
  auto *layout = new QVBoxLayout(this);
  sLabel1 = new QLabel(this);
  sLabel1->setObjectName(QStringLiteral("sLabel1"));
  layout->addWidget(sLabel1);

  FModel = new QFileSystemModel(this);
  FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  // The model is read-only by default, and then the new folder could not be renamed in the tree.
  FModel->setReadOnly(false);
  FModel->setRootPath(QStringLiteral("/"));
  sShellTreeView1 = new TFolderTreeView(this);
  sShellTreeView1->setObjectName(QStringLiteral("sShellTreeView1"));
  sShellTreeView1->setModel(FModel);
  sShellTreeView1->setHeaderHidden(true);
  // Column 0 is the name; the further columns of the file model are hidden.
  for (int c = 1; c < FModel->columnCount(); ++c) sShellTreeView1->hideColumn(c);
  // Only the edit key starts a rename, so a click just selects. CreateClicked starts one by
  // calling edit itself.
  sShellTreeView1->setEditTriggers(QAbstractItemView::EditKeyPressed);
  layout->addWidget(sShellTreeView1, 3);
  // Has to follow setModel, which creates the selection model connected here.
  connect(sShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionChanged(); });

  sLastUsed1 = new QListWidget(this);
  sLastUsed1->setObjectName(QStringLiteral("sLastUsed1"));
  connect(sLastUsed1, &QListWidget::currentRowChanged, this, [this](int Row) { LastUsedClicked(Row); });
  layout->addWidget(sLastUsed1, 1);

  auto *buttons = new QHBoxLayout;
  sBitBtn3 = new QPushButton(QStringLiteral("Create"), this);
  sBitBtn3->setObjectName(QStringLiteral("sBitBtn3"));
  sBitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
  sBitBtn1->setDefault(true);
  sBitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
  sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
  buttons->addWidget(sBitBtn3);
  buttons->addStretch(1);
  buttons->addWidget(sBitBtn1);
  buttons->addWidget(sBitBtn2);
  layout->addLayout(buttons);
  connect(sBitBtn3, &QPushButton::clicked, this, [this] { CreateClicked(); });
  connect(sBitBtn1, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(sBitBtn2, &QPushButton::clicked, this, [this] { CancelClicked(); });

  // SetSelectedPath updates the buttons itself when it succeeds; the extra call sets them when the
  // home folder cannot be selected.
  if (!SetSelectedPath(QDir::homePath())) SelectionChanged();
}

TPathDialogFormEx::~TPathDialogFormEx() = default;

QString TPathDialogFormEx::SelectedPath() const {
  const QModelIndex index = sShellTreeView1->currentIndex();
  if (!index.isValid()) return QString();
  return IncludeTrailingPathDelimiter(FModel->filePath(index));
}

bool TPathDialogFormEx::SetSelectedPath(const QString &Path) {
  if (!QFileInfo(Path).isDir()) return false;
  const QModelIndex index = FModel->index(QDir::cleanPath(QFileInfo(Path).absoluteFilePath()));
  if (!index.isValid()) return false;
  sShellTreeView1->setCurrentIndex(index);
  sShellTreeView1->expand(index);
  sShellTreeView1->scrollTo(index);
  // Called directly as well, because currentChanged is not emitted when the folder was already the
  // current one.
  SelectionChanged();
  return true;
}

bool TPathDialogFormEx::IsEditing() const { return sShellTreeView1->IsEditing(); }

void TPathDialogFormEx::SelectionChanged() {
  const QString path = SelectedPath();
  const bool folder = !path.isEmpty() && QFileInfo(path).isDir();
  sBitBtn1->setEnabled(folder);
  sBitBtn3->setEnabled(folder);
}

void TPathDialogFormEx::CreateClicked() {
  const QString base = SelectedPath();
  if (base.isEmpty()) return;
  QString name;
  // Takes the first free number: with "New folder1" and "New folder2" present it is "New folder3".
  // base ends with a delimiter, so the name is simply appended. A file of that name counts as
  // taken too.
  for (int n = 1; n <= MaxNewFolderNumber && name.isEmpty(); ++n) {
    const QString candidate = QStringLiteral("New folder%1").arg(n);
    if (!QFileInfo::exists(base + candidate)) name = candidate;
  }
  if (name.isEmpty()) {
    ShowError(QStringLiteral("Directory ") + base + QStringLiteral("New folder can`t be created!"));
    return;
  }
  const QModelIndex parent = sShellTreeView1->currentIndex();
  const QModelIndex created = FModel->mkdir(parent, name);
  if (!created.isValid()) {
    ShowError(QStringLiteral("Directory ") + base + name + QStringLiteral(" can`t be created!"));
    return;
  }
  // The parent is opened first, so that the new item is visible when its editor opens.
  sShellTreeView1->expand(parent);
  sShellTreeView1->setCurrentIndex(created);
  sShellTreeView1->setFocus();
  sShellTreeView1->edit(created);
  SelectionChanged();
}

void TPathDialogFormEx::LastUsedClicked(int Row) {
  // Row is -1 when the list loses its current row; item() then answers null and the selection
  // stays.
  if (QListWidgetItem *item = sLastUsed1->item(Row)) SetSelectedPath(item->text());
}

void TPathDialogFormEx::OkClicked() {
  if (IsEditing()) {
    sShellTreeView1->EndEdit();
    sShellTreeView1->setFocus();
    SelectionChanged();
    // The first OK only stores the name and leaves the dialog open; a second one accepts the
    // folder.
    return;
  }
  accept();
}

void TPathDialogFormEx::CancelClicked() {
  if (!IsEditing()) reject();
}
