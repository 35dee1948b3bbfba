/*
 * Runs the save dialog for a picture and keeps the attached object's writer parameters in step
 * with it. Execute copies the parameters, runs the inherited dialog and puts the copy back if the
 * user cancels, so the steps between may write to them directly. While the dialog is open, the
 * chosen filter, the typed name and the default extension are resolved to one picture format,
 * which decides whether the options button is enabled and which options it edits. On acceptance
 * the final file name sets the format once more. An attached object is required before Execute,
 * and the helpers that change the parameters rely on that check.
 */
#include "library/saveimagedialog.h"

#include "platform/imaging/imageenio.h"
#include "platform/imaging/pictureerror.h"
#include "platform/ui/limitspin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

// Qt's own widget dialog gives its name box this object name. The result is null without a dialog
// or without such a child, so callers test it before use.
QLineEdit *FileNameEdit(QFileDialog *Dialog) {
  return Dialog ? Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
}

// The options dialog of JPEG and PNG over the attached parameters.
bool EditWriterOptions(QWidget *Parent, TPictureFormat Format, TIOParams &Params) {
  QDialog Dialog(Parent);
  Dialog.setObjectName(QStringLiteral("WriterOptions"));
  auto *Form = new QFormLayout(&Dialog);
  QSpinBox *Quality = nullptr, *Level = nullptr;
  QComboBox *Subsampling = nullptr, *Filter = nullptr;
  QCheckBox *Optimize = nullptr;
  if (Format == TPictureFormat::pfJpeg) {
    Dialog.setWindowTitle(QStringLiteral("JPEG options"));
    Quality = new TLimitSpinBox(&Dialog);
    Quality->setRange(1, 100);
    Quality->setValue(Params.Jpeg.Quality);
    Form->addRow(QStringLiteral("Quality"), Quality);
    Subsampling = new QComboBox(&Dialog);
    Subsampling->addItems({QStringLiteral("4:4:4"), QStringLiteral("4:2:2"), QStringLiteral("4:2:0")});
    // The list position is cast to and from the enumeration, so the entries must stay in the order
    // of TJpegSubsampling's values. The PNG filter list below depends on TPngFilter in the same
    // way.
    Subsampling->setCurrentIndex(int(Params.Jpeg.Subsampling));
    Form->addRow(QStringLiteral("Colour subsampling"), Subsampling);
    Optimize = new QCheckBox(QStringLiteral("Optimised coding"), &Dialog);
    Optimize->setChecked(Params.Jpeg.OptimizeCoding);
    Form->addRow(Optimize);
  } else {
    Dialog.setWindowTitle(QStringLiteral("PNG options"));
    Level = new TLimitSpinBox(&Dialog);
    Level->setRange(0, 9);
    Level->setValue(Params.Png.CompressionLevel);
    Form->addRow(QStringLiteral("Compression"), Level);
    Filter = new QComboBox(&Dialog);
    Filter->addItems({QStringLiteral("None"), QStringLiteral("Sub"), QStringLiteral("Up"), QStringLiteral("Average"),
                      QStringLiteral("Paeth"), QStringLiteral("Adaptive")});
    Filter->setCurrentIndex(int(Params.Png.Filter));
    Form->addRow(QStringLiteral("Filter"), Filter);
  }
  auto *Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
  Form->addRow(Buttons);
  if (Dialog.exec() != QDialog::Accepted)
    return false;
  // Quality is created only in the JPEG branch, so this pointer also tells which set of controls
  // exists; those of the other set are still null.
  if (Quality) {
    Params.Jpeg.Quality = Quality->value();
    Params.Jpeg.Subsampling = TJpegSubsampling(Subsampling->currentIndex());
    Params.Jpeg.OptimizeCoding = Optimize->isChecked();
  } else {
    Params.Png.CompressionLevel = Level->value();
    Params.Png.Filter = TPngFilter(Filter->currentIndex());
  }
  return true;
}

} // namespace

TSaveImageEnDialog::TSaveImageEnDialog(QWidget *Owner) : TOpenImageEnDialog(Owner) {}

TSaveImageEnDialog::~TSaveImageEnDialog() = default;

QString TSaveImageEnDialog::BuildFilter() const {
  QStringList Entries;
  for (const TPictureFileType &Type : PictureFileTypes()) {
    if (!Type.CanWrite)
      continue;
    Entries.append(FileTypeFilterEntry(Type));
  }
  return Entries.join(u'|');
}

QString TSaveImageEnDialog::FirstMaskExtension(const QString &Masks) {
  // For "*.jpg;*.jpeg" the first mask is "*.jpg" and the result ".jpg". A mask without a dot, or
  // with a wildcard after it such as "*.*", names no single extension and gives an empty string.
  const QString First = Masks.section(u';', 0, 0);
  const qsizetype Dot = First.indexOf(u'.');
  return Dot < 0 || First.indexOf(u'*', Dot) >= 0 ? QString() : First.mid(Dot);
}

QString TSaveImageEnDialog::WithFilterExtension(const QString &Name, const QString &Masks) {
  const QString Ext = FirstMaskExtension(Masks);
  // The cut is at the first dot, not the last: "photo.old.jpg" with "*.png" becomes "photo.png".
  const qsizetype Dot = Name.indexOf(u'.');
  return (Dot < 0 ? Name : Name.left(Dot)) + Ext;
}

void TSaveImageEnDialog::ConfigureDialog(QFileDialog &Dialog) {
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  Dialog.setFileMode(QFileDialog::AnyFile);
  // The extension comes from the filter, not from Qt's default suffix.
  QObject::connect(&Dialog, &QFileDialog::filterSelected, &Dialog, [this](const QString &F) { FilterChanged(F); });
  Dialog.setDefaultSuffix(QString());
  // A zero timer with the dialog as context runs once the event loop does, and is dropped if the
  // dialog goes first. By then the preview column can be shown or hidden according to ExOptions.
  QTimer::singleShot(0, &Dialog, [this, &Dialog] {
    if (FColumn)
      FColumn->setVisible(ExOptions & sdoPreview);
    // Made after the dialog showed, so after its translation: it translates its own caption.
    const QString Caption = QCoreApplication::translate("TSaveImageEnDialog", "Advanced");
    FAdvanced = new QPushButton(Caption, &Dialog);
    FAdvanced->setObjectName(QStringLiteral("AdvancedButton"));
    FAdvanced->setVisible(ExOptions & sdoAdvanced);
    QObject::connect(FAdvanced, &QPushButton::clicked, FAdvanced, [this] { ShowAdvanced(); });
    if (auto *Grid = qobject_cast<QGridLayout *>(Dialog.layout()))
      Grid->addWidget(FAdvanced, Grid->rowCount(), 0);
    auto *Timer = new QTimer(&Dialog);
    // Typing in the name box can change the format without a filter change, so the button's state
    // is refreshed ten times a second. Timer and button are both children of the dialog and go
    // with it.
    QObject::connect(Timer, &QTimer::timeout, FAdvanced, [this] { FAdvanced->setEnabled(HasWriterOptions(CurrentFormat())); });
    Timer->start(100);
    FAdvanced->setEnabled(HasWriterOptions(CurrentFormat()));
  });
}

TPictureFormat TSaveImageEnDialog::CurrentFormat() const {
  // The name typed, else the filter shown, else the default extension: the filter the
  // user chose names the format better than a default set by the caller.
  if (QLineEdit *Edit = FileNameEdit(Dialog())) {
    const TPictureFormat Format = PictureFormatOfFileName(Edit->text());
    if (Format != TPictureFormat::pfUnknown)
      return Format;
  }
  if (Dialog()) {
    const QStringList Filters = Dialog()->nameFilters();
    // FilterMasks counts entries from 1 while the list counts from 0, so the second filter gives
    // 2. This needs the dialog's filters to be in the same order as the entries of Filter.
    const int Index = int(Filters.indexOf(Dialog()->selectedNameFilter())) + 1;
    const TPictureFormat Format =
        PictureFormatOfFileName(QStringLiteral("x") + FirstMaskExtension(FilterMasks(Filter, Index)));
    if (Format != TPictureFormat::pfUnknown)
      return Format;
  }
  return PictureFormatOfFileName(QStringLiteral("x") + DefaultExt);
}

void TSaveImageEnDialog::FilterChanged(const QString &NameFilter) {
  const int Index = int(Dialog()->nameFilters().indexOf(NameFilter)) + 1;
  const QString Masks = FilterMasks(Filter, Index);
  // An empty name box is left empty, so that a filter change does not put a lone extension there.
  if (QLineEdit *Edit = FileNameEdit(Dialog()); Edit && !Edit->text().isEmpty())
    Edit->setText(WithFilterExtension(Edit->text(), Masks));
  const TPictureFormat Format = PictureFormatOfFileName(QStringLiteral("x") + FirstMaskExtension(Masks));
  // A filter that names no known format keeps the previous FileType.
  if (Format != TPictureFormat::pfUnknown)
    AttachedImageEnIO->Params.FileType = Format;
  // The button is null until the zero timer of ConfigureDialog has run, and a filter may be
  // selected before that.
  if (FAdvanced)
    FAdvanced->setEnabled(HasWriterOptions(Format));
}

bool TSaveImageEnDialog::RunWriterOptions(TPictureFormat Format) {
  // A set hook replaces the options dialog entirely, and its result is passed on as the user's
  // answer.
  if (OnWriterOptions)
    return OnWriterOptions(Format);
  return EditWriterOptions(Dialog() ? static_cast<QWidget *>(Dialog()) : FOwner, Format, AttachedImageEnIO->Params);
}

bool TSaveImageEnDialog::ShowAdvanced() {
  const TPictureFormat Format = CurrentFormat();
  if (!AttachedImageEnIO || !HasWriterOptions(Format))
    return false;
  // The format is stored before the options open and stays set if they are cancelled; only
  // cancelling the whole save dialog brings the old one back.
  AttachedImageEnIO->Params.FileType = Format;
  return RunWriterOptions(Format);
}

bool TSaveImageEnDialog::Accepted(QFileDialog &Dialog) {
  // value(0) gives an empty string for an empty list, so no choice and an empty name are refused
  // alike.
  QString Name = ChosenFiles(Dialog).value(0);
  if (Name.isEmpty())
    return false;
  // Only a name without a suffix is completed: "photo" under "*.jpg;*.jpeg" becomes "photo.jpg",
  // while "photo.png" stays as typed, whatever the filter.
  if (QFileInfo(Name).suffix().isEmpty()) {
    const QStringList Filters = Dialog.nameFilters();
    const int Index = int(Filters.indexOf(Dialog.selectedNameFilter())) + 1;
    Name += FirstMaskExtension(FilterMasks(Filter, Index));
  }
  FileName = Name;
  Files = {Name};
  const TPictureFormat Format = PictureFormatOfFileName(Name);
  if (Format != TPictureFormat::pfUnknown)
    AttachedImageEnIO->Params.FileType = Format;
  return true;
}

bool TSaveImageEnDialog::Execute() {
  if (!AttachedImageEnIO)
    throw EPictureError(QStringLiteral("Cannot execute TSaveImageEnDialog with AttachedImageEnIO empty."));
  // A full copy, not a reference, because the filter changes and the options dialog write to the
  // live parameters.
  const TIOParams Backup = AttachedImageEnIO->Params;
  // The button belongs to one run's dialog. Clearing the pointer before and after the run keeps
  // FilterChanged from using a button of an earlier dialog.
  FAdvanced = nullptr;
  const bool Chosen = TOpenImageEnDialog::Execute();
  FAdvanced = nullptr;
  if (!Chosen)
    AttachedImageEnIO->Params = Backup;
  return Chosen;
}
