/*
 * Runs a file dialog with a preview column beside the list and reports the chosen files. Execute
 * builds the dialog and the column, and each newly current file goes to PreviewFile, which decodes
 * it reduced and fills either the single picture view or the frame list. FImage holds the picture
 * on show and FFrames the loaded frames; the zoom, play and full size controls work from these.
 * The column's widgets belong to the dialog, so they exist only while Execute runs, and methods
 * that can be called outside it test FColumn or a widget first.
 */
#include "library/openimagedialog.h"

#include "engine/storage/sdstorage.h"
#include "platform/core/finally.h"
#include "platform/imaging/imageenio.h"
#include "platform/imaging/pictureerror.h"
#include "platform/ui/windowfit.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Qt's dialog selects in its list whatever the name box names while it is typed, the folders
// of a full path among them; while the box has no focus those stay selected and it also
// rewrites the box from that selection, and on OK it opens (or, saving, goes into) the first
// selected folder instead of taking the file. A name box that names a file (by a full path or
// within the shown folder), as it reads now or as the person last typed it, is taken as it
// stands: to open, an existing file; to save, a name that is no folder, in an existing
// folder, while the list selects nothing but that file and folders the typing passed through
// (a folder clicked afterwards still opens).
class TPictureFileDialog : public QFileDialog {
public:
  TPictureFileDialog(QWidget *Parent, const QString &Caption) : QFileDialog(Parent, Caption) {}
  QString TypedFile;

  // Qt's own accept is bypassed when the name box names a file, so its overwrite question has to
  // be asked here. TypedFile stays set only when the dialog closes through this path; ChosenFiles
  // relies on that to tell a typed name from a list selection.
  void accept() override {
    TypedFile = NamedFile();
    if (TypedFile.isEmpty()) {
      QFileDialog::accept();
      return;
    }
    if (acceptMode() == AcceptSave && QFileInfo::exists(TypedFile) && !testOption(DontConfirmOverwrite) &&
        QMessageBox::warning(this, windowTitle(),
                             QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(TypedFile).fileName()),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
      TypedFile.clear();
      return;
    }
    QDialog::accept();
  }

  // Remembers what the person types into the name box.
  void WatchNameBox() {
    // "fileNameEdit" is the object name inside Qt's own dialog, not the native one. textEdited
    // fires for typing but not for setText, so the property keeps the person's text after the
    // dialog has rewritten the box.
    if (auto *Edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
      QObject::connect(Edit, &QLineEdit::textEdited, Edit,
                       [Edit](const QString &Text) { Edit->setProperty(TypedProperty, Text); });
  }

private:
  static constexpr const char *TypedProperty = "orvTyped";

  QString NamedFile() const {
    auto *Edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!Edit)
      return {};
    // The present text goes first; the remembered typing counts only when the present text names
    // no acceptable file.
    for (const QString &Text : {Edit->text(), Edit->property(TypedProperty).toString()}) {
      const QString Typed = Text.trimmed();
      if (Typed.isEmpty())
        continue;
      // A relative name is taken from the shown folder, while a full path passes through
      // absoluteFilePath unchanged. cleanPath then resolves "..", so the path can be compared with
      // the list's paths.
      const QString Path =
          QDir::cleanPath(QDir(directory().absolutePath()).absoluteFilePath(QDir::fromNativeSeparators(Typed)));
      const QFileInfo Info(Path);
      if (acceptMode() == AcceptOpen ? Info.isFile()
                                     : !Typed.contains(u'"') && !Info.isDir() && Info.absoluteDir().exists() &&
                                           OnlyFoldersOnTheWayTo(Path))
        return Path;
    }
    return {};
  }

  // The test is a text prefix, as typing passes through shorter names. Saving to
  // "/pics/cats/a.ovp" allows "/pics" or "/pics/cats" to be selected, but a selected "/pics/dogs"
  // gives false and leaves the decision to Qt. Without a list or selection model there is nothing
  // to contradict the name, hence true.
  bool OnlyFoldersOnTheWayTo(const QString &Path) const {
    const auto *List = findChild<QAbstractItemView *>(QStringLiteral("listView"));
    if (!List || !List->selectionModel())
      return true;
    for (const QModelIndex &Row : List->selectionModel()->selectedRows()) {
      const QString Selected = Row.data(QFileSystemModel::FilePathRole).toString();
      if (Selected != Path && (!QFileInfo(Selected).isDir() || !Path.startsWith(Selected)))
        return false;
    }
    return true;
  }
};

constexpr int ColumnWidth = 241;
constexpr int FrameWidth = 175, FrameHeight = 189;
constexpr int MaxPreviewFrames = 500;
// In the order of FLabels and of the texts in ShowLabels; the three arrays are matched by index.
const char *const LabelNames[5] = {"PicLabel1", "PicLabel2", "PicLabel3", "InfoLabel1", "InfoLabel2"};

// Gives the numbers that the colour label and the memory estimate use. The 64-bit formats count as
// 3 samples of 16 bits even with alpha, which leads PicLabel2Text to "2^48"; formats not listed
// count as 3 samples of 8 bits.
void SamplesOf(QImage::Format Format, int &Samples, int &Bits) {
  switch (Format) {
  case QImage::Format_Mono:
  case QImage::Format_MonoLSB:
    Samples = 1, Bits = 1;
    break;
  case QImage::Format_Indexed8:
  case QImage::Format_Grayscale8:
    Samples = 1, Bits = 8;
    break;
  case QImage::Format_Grayscale16:
    Samples = 1, Bits = 16;
    break;
  case QImage::Format_ARGB32:
  case QImage::Format_ARGB32_Premultiplied:
  case QImage::Format_RGBA8888:
    Samples = 4, Bits = 8;
    break;
  case QImage::Format_RGBX64:
  case QImage::Format_RGBA64:
  case QImage::Format_RGBA64_Premultiplied:
    Samples = 3, Bits = 16;
    break;
  default:
    Samples = 3, Bits = 8;
  }
}

bool IsProjectLike(const QString &File) {
  const QString Ext = QFileInfo(File).suffix().toLower();
  return Ext == u"zkw" || Ext == u"ovp" || Ext == u"qbt";
}

// The "thumb" stream of a project-like file; empty when it has none.
QByteArray ProjectThumb(const QString &File) {
  TsdStorage Storage;
  Storage.OpenFile(File);
  QByteArray Bytes;
  if (Storage.StreamExists(QStringLiteral("thumb"))) {
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadWrite);
    Storage.ReadStream(QStringLiteral("thumb"), Buffer);
  }
  Storage.Clear();
  return Bytes;
}

// The parameters of the picture the reader stands on; checks the pixel cap.
TPreviewParams ReadParams(QImageReader &Reader, const QByteArray &Head) {
  TPreviewParams Params;
  Params.Format = DetectPictureFormat(Head.constData(), Head.size());
  // An unknown size is -1 x -1, which the label functions treat as no size. A known one is checked
  // before pixels are decoded, and the exception for a picture that is too large ends in
  // PreviewFile's handler.
  const QSize Size = Reader.size();
  Params.Width = Size.width();
  Params.Height = Size.height();
  if (Size.isValid())
    CheckPictureSize(Size.width(), Size.height());
  SamplesOf(Reader.imageFormat(), Params.Samples, Params.BitsPerSample);
  return Params;
}

// Asks the decoder itself for the smaller size, so the full picture need not be held by the
// caller. A 4000 x 1000 picture in a 175 x 189 box is read as 175 x 43; a 5000 x 10 one would get
// height 0 and is held at 1. Smaller pictures, and those of unknown size, are read as they are.
QImage ReadReduced(QImageReader &Reader, QSize Box) {
  const QSize Size = Reader.size();
  if (Size.isValid() && (Size.width() > Box.width() || Size.height() > Box.height()))
    Reader.setScaledSize(Size.scaled(Box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  QImage Image = Reader.read();
  if (Image.isNull())
    throw EPictureError(PictureMessages::Corrupted());
  return Image;
}

} // namespace

QString FileTypeMasks(const TPictureFileType &Type) {
  QStringList Masks;
  for (const QString &Ext : Type.Extensions)
    Masks.append(QStringLiteral("*.") + Ext);
  return Masks.join(u';');
}

QString FileTypeFilterEntry(const TPictureFileType &Type) {
  const QString Masks = FileTypeMasks(Type);
  return Type.Description + QStringLiteral(" (") + Masks + QStringLiteral(")|") + Masks;
}

QString ByteSizeText(qint64 Bytes) {
  // Whole kilobytes, rounded down: 2047 bytes shows as 1 KB.
  return Bytes >= 1024 ? QObject::tr("%1 KB").arg(Bytes / 1024) : QObject::tr("%1 bytes").arg(Bytes);
}

QString PicLabel1Text(const TPreviewParams &P) {
  if (P.Width <= 0 || P.Height <= 0)
    return {};
  QString Text = QObject::tr("%1 x %2 pixels").arg(P.Width).arg(P.Height);
  if (P.Frames > 1)
    Text += QStringLiteral("   ") + QObject::tr("%1 frames").arg(P.Frames);
  return Text;
}

// With 4 samples of 8 bits the fourth is alpha, so the colours stay at 2^24 while the bits read
// 32. Other cases are two to the power of the bits: 1 x 8 gives 256. The shift is capped at 63
// because shifting a 64-bit value by 64 is undefined.
QString PicLabel2Text(const TPreviewParams &P) {
  if (P.Samples <= 0)
    return {};
  QString Colours;
  if (P.Samples == 4 && P.BitsPerSample == 8)
    Colours = QStringLiteral("16777216");
  else if (P.Samples == 3 && P.BitsPerSample == 16)
    Colours = QStringLiteral("2^48");
  else
    Colours = QString::number(uint64_t(1) << std::min(63, P.Samples * P.BitsPerSample));
  return QObject::tr("%1 colours (%2 bits)").arg(Colours).arg(P.Samples * P.BitsPerSample);
}

QString PicLabel3Text(const TPreviewParams &P) {
  return QStringLiteral("%1 x %2 dpi").arg(P.DpiX).arg(P.DpiY);
}

QString InfoLabel1Text(const TPreviewParams &P) {
  for (const TPictureFileType &Type : PictureFileTypes())
    if (Type.Format == P.Format)
      return Type.Description;
  return PictureFormatName(P.Format);
}

QString InfoLabel2Text(const TPreviewParams &P) {
  // The picture as a 24-bit bitmap (1 bit for 1-bit pictures), rows rounded up to 4 bytes.
  const int64_t RowBits = int64_t(P.Width) * (P.Samples * P.BitsPerSample == 1 ? 1 : 24);
  // For 10 x 100 pixels at 24 bits a row has 240 bits, (240 + 31) / 32 = 8 words, or 32 bytes, and
  // the picture 3200 bytes. The 64-bit types keep large pictures from overflowing.
  const int64_t Memory = int64_t(P.Height) * ((RowBits + 31) / 32 * 4);
  return QObject::tr("File size: %1   Memory: %2").arg(ByteSizeText(P.FileSize), ByteSizeText(Memory));
}

// Turns "Description|masks" pairs into Qt's form. "JPEG (*.jpg;*.jpe)|*.jpg;*.jpe" becomes "JPEG
// (*.jpg *.jpe)": the masks already shown in the description are cut off first, or they would
// appear twice. A last part without a partner is ignored. The result keeps the order of the pairs,
// so FilterMasks and Execute can use one index for both forms.
QStringList QtNameFilters(const QString &Filter) {
  const QStringList Parts = Filter.split(u'|');
  QStringList Result;
  for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
    QString Description = Parts[I];
    const QString Masks = Parts[I + 1];
    const QString Shown = QStringLiteral(" (") + Masks + u')';
    if (Description.endsWith(Shown))
      Description.chop(Shown.size());
    Result.append(Description + QStringLiteral(" (") + QString(Masks).replace(u';', u' ') + u')');
  }
  return Result;
}

QString FilterMasks(const QString &Filter, int FilterIndex) {
  const QStringList Parts = Filter.split(u'|');
  // FilterIndex counts from 1 and masks sit at the odd parts: index 2 reads part 3. An index
  // outside the filter gives an empty text.
  const qsizetype At = qsizetype(FilterIndex - 1) * 2 + 1;
  return FilterIndex >= 1 && At < Parts.size() ? Parts[At] : QString();
}

TOpenImageEnDialog::TOpenImageEnDialog(QWidget *Owner) : FOwner(Owner) {}

TOpenImageEnDialog::~TOpenImageEnDialog() = default;

void TOpenImageEnDialog::SetInitialDir(const QString &Folder) {
  FInitialDir = Folder;
  // A lone "/" is kept, since without it the root folder would become an empty text, which Execute
  // takes as no folder given.
  while (FInitialDir.size() > 1 && FInitialDir.endsWith(u'/'))
    FInitialDir.chop(1);
}

// The combined entry comes first, so filter index 1 means all common pictures and single types
// start at 2. A readable type that is not InAllPictures still gets its own entry.
QString TOpenImageEnDialog::BuildFilter() const {
  QStringList All;
  QString Entries;
  for (const TPictureFileType &Type : PictureFileTypes()) {
    if (!Type.CanRead)
      continue;
    const QString Joined = FileTypeMasks(Type);
    Entries += u'|' + FileTypeFilterEntry(Type);
    if (Type.InAllPictures)
      All.append(Joined);
  }
  const QString Combined = All.join(u';');
  return QObject::tr("Common graphic files") + QStringLiteral(" (") + Combined + QStringLiteral(")|") + Combined + Entries;
}

void TOpenImageEnDialog::ConfigureDialog(QFileDialog &Dialog) {
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setFileMode(MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
}

// A name taken from the box wins over the list's selection and gives exactly one file, even with
// MultiSelect. Other dialogs, or a plain list choice, use Qt's selectedFiles.
QStringList TOpenImageEnDialog::ChosenFiles(const QFileDialog &Dialog) {
  const auto *Own = dynamic_cast<const TPictureFileDialog *>(&Dialog);
  return Own && !Own->TypedFile.isEmpty() ? QStringList{Own->TypedFile} : Dialog.selectedFiles();
}

bool TOpenImageEnDialog::Accepted(QFileDialog &Dialog) {
  Files = ChosenFiles(Dialog);
  FileName = Files.value(0);
  return !FileName.isEmpty();
}

bool TOpenImageEnDialog::Execute() {
  if (AutoSetFilter)
    Filter = BuildFilter();
  auto Own = std::make_unique<TPictureFileDialog>(FOwner, Title);
  Own->WatchNameBox();
  FDialog = std::move(Own);
  // Runs on each way out of Execute, exceptions included. The timer is a grandchild of the dialog,
  // so it is stopped before the dialog is destroyed; clearing FColumn afterwards tells
  // ClearPreview, ShowLabels and SetPreviewEnabled that the widgets are gone.
  TFinally Reset([this] {
    if (FPlayTimer)
      FPlayTimer->stop();
    FDialog.reset();
    FColumn = nullptr;
    FFrames.clear();
    FImage = QImage();
  });
  QFileDialog &Dialog = *FDialog;
  // The column needs Qt's own widget dialog: its grid layout takes the extra column, and the name
  // box and list can be found by object name.
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setObjectName(QStringLiteral("OpenImageEnDialog"));
  const QStringList Filters = QtNameFilters(Filter);
  Dialog.setNameFilters(Filters);
  // Without a given index, the first filter holding the extension of FileName is chosen. The masks
  // are compared whole, so "a.jp" does not select a filter with "*.jpg". If nothing fits, Index
  // stays 0 and Qt keeps its own first choice.
  int Index = FilterIndex;
  if (Index == 0 && !FileName.isEmpty()) {
    const QString Mask = QStringLiteral("*.") + QFileInfo(FileName).suffix().toLower();
    for (int I = 1; I <= Filters.size() && Index == 0; ++I)
      if (FilterMasks(Filter, I).toLower().split(u';').contains(Mask))
        Index = I;
  }
  if (Index >= 1 && Index <= Filters.size())
    Dialog.selectNameFilter(Filters[Index - 1]);
  if (!FInitialDir.isEmpty())
    Dialog.setDirectory(FInitialDir);
  QString Ext = DefaultExt;
  if (Ext.isEmpty())
    Ext = QFileInfo(FileName).suffix();
  if (Ext.startsWith(u'.'))
    Ext.remove(0, 1);
  if (!Ext.isEmpty())
    Dialog.setDefaultSuffix(Ext);
  if (!FileName.isEmpty())
    Dialog.selectFile(QFileInfo(FileName).fileName());
  // The column must exist before currentChanged is connected, because PreviewFile fills its
  // widgets.
  CreateColumn(Dialog);
  ConfigureDialog(Dialog);
  // Room beside the picture column for the folder's path and the file list.
  Dialog.resize(WithinOwner(Dialog.sizeHint().expandedTo(QSize(ColumnWidth + 620, 480)), FOwner));
  QObject::connect(&Dialog, &QFileDialog::currentChanged, &Dialog, [this](const QString &File) {
    if (QFileInfo(File).isFile())
      PreviewFile(File);
  });
  if (OnShow)
    QTimer::singleShot(0, &Dialog, [this] {
      if (OnShow)
        OnShow();
    });
  // A cancelled dialog leaves FilterIndex, Files and FileName as they were.
  if (Dialog.exec() != QDialog::Accepted)
    return false;
  const QStringList Chosen = Dialog.nameFilters();
  // Back to counting from 1; a filter that is not found gives -1 + 1 = 0, the value for no index.
  FilterIndex = int(Chosen.indexOf(Dialog.selectedNameFilter())) + 1;
  return Accepted(Dialog);
}

void TOpenImageEnDialog::CreateColumn(QFileDialog &Dialog) {
  FColumn = new QWidget(&Dialog);
  FColumn->setObjectName(QStringLiteral("PicturePanel"));
  FColumn->setFixedWidth(ColumnWidth);
  auto *Layout = new QVBoxLayout(FColumn);
  Layout->setContentsMargins(4, 0, 0, 0);
  FScroll = new QScrollArea(FColumn);
  FScroll->setObjectName(QStringLiteral("ImageEnView"));
  FScroll->setAlignment(Qt::AlignCenter);
  FScroll->setMinimumHeight(200);
  FView = new QLabel(FScroll);
  FView->setAlignment(Qt::AlignCenter);
  FScroll->setWidget(FView);
  FScroll->setWidgetResizable(false);
  FFrameView = new QListWidget(FColumn);
  FFrameView->setObjectName(QStringLiteral("ImageEnMView"));
  FFrameView->setViewMode(QListView::IconMode);
  FFrameView->setIconSize(QSize(FrameWidth - 8, FrameHeight - 8));
  FFrameView->setMinimumHeight(200);
  FFrameView->hide();
  // A row change from a click, from the play timer or from PreviewFile reaches ShowFrame the same
  // way, which keeps FShownFrame in step with the list.
  QObject::connect(FFrameView, &QListWidget::currentRowChanged, FFrameView, [this](int Row) { ShowFrame(Row); });
  Layout->addWidget(FScroll, 1);
  Layout->addWidget(FFrameView, 1);
  for (int I = 0; I < 5; ++I) {
    FLabels[I] = new QLabel(FColumn);
    FLabels[I]->setObjectName(QString::fromLatin1(LabelNames[I]));
    FLabels[I]->setVisible(ExtendedDialog);
    FLabels[I]->setWordWrap(true);
    Layout->addWidget(FLabels[I]);
  }
  auto *Buttons = new QHBoxLayout;
  FZoom = new QComboBox(FColumn);
  FZoom->setObjectName(QStringLiteral("ZoomCombo"));
  FZoom->setToolTip(QStringLiteral("Zoom"));
  // This item carries no data, so ApplyZoom reads 0 from it and fits the picture to the view; the
  // others carry their percentage.
  FZoom->addItem(QStringLiteral("Fit"));
  for (int P : {25, 50, 75, 100, 125, 150, 175, 200, 300, 400})
    FZoom->addItem(QStringLiteral("%1%").arg(P), P);
  FZoom->setVisible(ExtendedDialog);
  QObject::connect(FZoom, &QComboBox::currentIndexChanged, FZoom, [this] { ApplyZoom(); });
  FPreviewCheck = new QCheckBox(QStringLiteral("Preview"), FColumn);
  FPreviewCheck->setObjectName(QStringLiteral("PreviewCheck"));
  FPreviewCheck->setChecked(true);
  QObject::connect(FPreviewCheck, &QCheckBox::toggled, FPreviewCheck, [this](bool On) {
    if (!On)
      ClearPreview();
  });
  FPreviewButton = new QPushButton(QStringLiteral("Full size"), FColumn);
  FPreviewButton->setObjectName(QStringLiteral("PreviewButton"));
  QObject::connect(FPreviewButton, &QPushButton::clicked, FPreviewButton, [this] { ShowFullSize(); });
  FPlayButton = new QPushButton(QStringLiteral("Play"), FColumn);
  FPlayButton->setObjectName(QStringLiteral("PlayButton"));
  FPlayButton->setCheckable(true);
  FPlayTimer = new QTimer(FColumn);
  FPlayTimer->setInterval(100);
  QObject::connect(FPlayTimer, &QTimer::timeout, FPlayTimer, [this] {
    // Wraps round at the end: with 3 frames, frame 2 is followed by (2 + 1) % 3 = 0.
    if (!FFrames.empty())
      FFrameView->setCurrentRow(int((FShownFrame + 1) % FFrames.size()));
  });
  QObject::connect(FPlayButton, &QPushButton::toggled, FPlayButton, [this](bool On) {
    if (On)
      FPlayTimer->start();
    else
      FPlayTimer->stop();
    FPreviewButton->setEnabled(!On && !FImage.isNull());
  });
  // Two rows, so that each control shows its whole caption in the column in every language.
  Buttons->addWidget(FPreviewCheck);
  Buttons->addStretch(1);
  Buttons->addWidget(FZoom);
  Layout->addLayout(Buttons);
  auto *Actions = new QHBoxLayout;
  Actions->addWidget(FPreviewButton);
  Actions->addWidget(FPlayButton);
  Layout->addLayout(Actions);
  // Added as a new last column across all rows of the dialog's grid, which leaves Qt's own widgets
  // where they are.
  if (auto *Grid = qobject_cast<QGridLayout *>(Dialog.layout()))
    Grid->addWidget(FColumn, 0, Grid->columnCount(), Grid->rowCount(), 1);
  SetPreviewEnabled(false);
}

// Zoom is for a single picture and Play for frames, so they are never enabled together. Call this
// after FImage and FFrames have been set, since it reads both.
void TOpenImageEnDialog::SetPreviewEnabled(bool On) {
  if (!FColumn)
    return;
  FPreviewButton->setEnabled(On && !FImage.isNull());
  FZoom->setEnabled(On && !FramesShown());
  FPlayButton->setEnabled(On && FramesShown());
}

bool TOpenImageEnDialog::FramesShown() const { return FFrameView && !FFrames.empty(); }

QString TOpenImageEnDialog::LabelText(const QString &Name) const {
  for (int I = 0; I < 5; ++I)
    if (FLabels[I] && Name == QLatin1StringView(LabelNames[I]))
      return FLabels[I]->text();
  return {};
}

void TOpenImageEnDialog::ClearPreview() {
  // The data goes before the widgets: unchecking Play and clearing the list run handlers that read
  // FImage and FFrames. Finding them empty, ShowFrame returns and the full size button stays
  // disabled.
  FImage = QImage();
  FFrames.clear();
  FFrameCount = 0;
  FPreviewedFile.clear();
  if (!FColumn)
    return;
  if (FPlayButton->isChecked())
    FPlayButton->setChecked(false);
  FView->clear();
  FFrameView->clear();
  FFrameView->hide();
  FScroll->show();
  for (QLabel *Label : FLabels)
    Label->clear();
  SetPreviewEnabled(false);
}

void TOpenImageEnDialog::ShowLabels(const TPreviewParams &Params) {
  if (!FColumn)
    return;
  const QString Texts[5] = {PicLabel1Text(Params), PicLabel2Text(Params), PicLabel3Text(Params),
                            InfoLabel1Text(Params), InfoLabel2Text(Params)};
  for (int I = 0; I < 5; ++I)
    FLabels[I]->setText(Params.Format == TPictureFormat::pfUnknown && Params.Width <= 0 ? QString() : Texts[I]);
}

void TOpenImageEnDialog::PreviewFile(const QString &File) {
  // A call arriving while a preview is being made is dropped, without calling OnSelectionChange.
  // The outer call reports on every exit, early returns included, and resets the flag first so
  // that the handler may start another preview.
  if (FPreviewing)
    return;
  FPreviewing = true;
  TFinally Done([this] {
    FPreviewing = false;
    if (OnSelectionChange)
      OnSelectionChange();
  });
  ClearPreview();
  const QFileInfo Info(File);
  if (!Info.isFile())
    return;
  try {
    ApplyQtAllocationLimit();
    // Declared before Device because a QBuffer only points to these bytes; they must outlive it.
    QByteArray Bytes;
    std::unique_ptr<QIODevice> Device;
    if (IsProjectLike(File)) {
      Bytes = ProjectThumb(File);
      if (Bytes.isEmpty())
        return;
      Device = std::make_unique<QBuffer>(&Bytes);
    } else {
      Device = std::make_unique<QFile>(File);
    }
    if (!Device->open(QIODevice::ReadOnly))
      return;
    // peek leaves the position at the start, where the reader has to begin.
    const QByteArray Head = Device->peek(64);
    QImageReader Reader(Device.get());
    TPreviewParams Params = ReadParams(Reader, Head);
    Params.FileSize = Info.size();
    const QString Ext = Info.suffix().toLower();
    const bool Video = QStringList{QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("wmv"),
                                   QStringLiteral("avi")}
                           .contains(Ext);
    const int Count = Reader.imageCount();
    const bool MultiPage = Video || Count > 1;
    // With the preview switched off only the labels are filled. FPreviewedFile stays empty, so
    // ShowFullSize has nothing to show.
    if (FPreviewCheck && !FPreviewCheck->isChecked()) {
      ShowLabels(Params);
      return;
    }
    if (MultiPage && ShowAllFrames) {
      if (FColumn) {
        FScroll->hide();
        FFrameView->show();
      }
      // The reader already stands on the first frame, so the jump starts with the second. A jump
      // that fails keeps the frames read so far, but a frame that cannot be decoded raises and
      // clears the whole preview.
      for (int I = 0; I < std::min(Count, MaxPreviewFrames); ++I) {
        if (I > 0 && !Reader.jumpToNextImage())
          break;
        QImage Frame = ReadReduced(Reader, QSize(FrameWidth, FrameHeight));
        if (FColumn)
          FFrameView->addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(Frame)), QString::number(I + 1)));
        FFrames.push_back(std::move(Frame));
      }
      // Counts the frames actually loaded: a file of 600 shows 500. None at all, as for a video
      // whose count the reader cannot give, leaves the labels empty.
      FFrameCount = Params.Frames = int(FFrames.size());
      if (FFrames.empty())
        return;
      FImage = FFrames.front();
      ShowLabels(Params);
      if (FColumn) {
        FFrameView->setCurrentRow(0);
        SetPreviewEnabled(true);
        // Comes after SetPreviewEnabled, which would otherwise enable the full size button again;
        // checking Play starts the timer and disables that button.
        if (AlwaysAnimate && (Ext == u"gif" || Ext == u"avi"))
          FPlayButton->setChecked(true);
      }
    } else {
      // The view may still be tiny before it is laid out, so the box is at least 200 x 200. FImage
      // is this reduced picture, and the zoom percentages therefore refer to it and not to the
      // file's size.
      const QSize Box = FScroll ? FScroll->viewport()->size().expandedTo(QSize(200, 200)) : QSize(200, 200);
      FImage = ReadReduced(Reader, Box);
      Params.Frames = FFrameCount = std::max(1, Count);
      // Dots per metre to dots per inch: 2835 * 0.0254 = 72.009, shown as 72.
      Params.DpiX = int(std::lround(FImage.dotsPerMeterX() * 0.0254));
      Params.DpiY = int(std::lround(FImage.dotsPerMeterY() * 0.0254));
      ShowLabels(Params);
      ApplyZoom();
      SetPreviewEnabled(true);
    }
    // Set last, so a preview that failed or ended early leaves no file for ShowFullSize.
    FPreviewedFile = File;
  } catch (const std::exception &) {
    ClearPreview();
  }
}

void TOpenImageEnDialog::ShowFrame(int Index) {
  if (Index < 0 || Index >= int(FFrames.size()))
    return;
  FShownFrame = Index;
  FImage = FFrames[size_t(Index)];
}

void TOpenImageEnDialog::ApplyZoom() {
  if (!FView || FImage.isNull())
    return;
  const int Percent = FZoom->currentData().toInt();
  QSize Size = Percent > 0 ? FImage.size() * (Percent / 100.0)
                           : FImage.size().scaled(FScroll->viewport()->size(), Qt::KeepAspectRatio);
  // At most four times the picture, so fitting does not blow up tiny ones: 20 x 20 in a 220 x 220
  // view becomes 80 x 80. The lower bound keeps a very thin picture from losing a side.
  Size = Size.boundedTo(FImage.size() * 4).expandedTo(QSize(1, 1));
  FView->setPixmap(QPixmap::fromImage(FImage.scaled(Size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  FView->resize(Size);
}

void TOpenImageEnDialog::ShowFullSize() {
  if (FPreviewedFile.isEmpty())
    return;
  QImage Full;
  try {
    // A project's picture is its stored thumb, and frames exist only as loaded, so FImage is used
    // for both. Other files are read again from disk, because FImage was decoded reduced.
    if (IsProjectLike(FPreviewedFile) || FramesShown()) {
      Full = FImage;
    } else {
      QImageReader Reader(FPreviewedFile);
      ApplyQtAllocationLimit();
      // The size is checked before decoding, as in ReadParams; a picture over the limit ends in
      // the handler and no window opens.
      if (Reader.size().isValid())
        CheckPictureSize(Reader.size().width(), Reader.size().height());
      Full = Reader.read();
    }
  } catch (const std::exception &) {
    return;
  }
  if (Full.isNull())
    return;
  QDialog Form(FDialog ? static_cast<QWidget *>(FDialog.get()) : FOwner);
  Form.setObjectName(QStringLiteral("PreviewForm"));
  Form.setWindowTitle(QFileInfo(FPreviewedFile).fileName());
  Form.setWindowFlag(Qt::Tool);
  auto *Layout = new QVBoxLayout(&Form);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto *Scroll = new QScrollArea(&Form);
  Scroll->setAlignment(Qt::AlignCenter);
  auto *Picture = new QLabel(Scroll);
  Picture->setPixmap(QPixmap::fromImage(Full));
  Scroll->setWidget(Picture);
  Layout->addWidget(Scroll);
  QSize Screen(1024, 768);
  if (const QScreen *S = QGuiApplication::primaryScreen())
    Screen = S->availableSize();
  // At least 100 x 100 and at most the free screen area; the scroll area reaches the rest of a
  // larger picture.
  Form.resize(Full.size().expandedTo(QSize(100, 100)).boundedTo(Screen));
  Form.exec();
}
