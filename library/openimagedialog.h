#pragma once
// TOpenImageEnDialog: the program's picture open dialog, a file dialog with a preview column
// (a picture view, a frame view for multi-page files, information labels, a zoom box, a
// preview check box, a full-size preview and a play button). Project files (".ovp") and their
// siblings (".zkw", ".qbt") are previewed by the JPEG in their "thumb" stream. It is the
// engine's picture-open dialog (TdtpPictureOpenDialog). One object serves one use.

#include "engine/photos/cropservices.h"
#include "platform/imaging/pictureformat.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTimer;
class QWidget;

// What the labels show of one picture.
struct TPreviewParams {
  TPictureFormat Format = TPictureFormat::pfUnknown;
  int Width = 0;
  int Height = 0;
  int DpiX = 0;
  int DpiY = 0;
  int Samples = 0;       // samples per pixel
  int BitsPerSample = 0;
  int Frames = 1;
  qint64 FileSize = 0;
};

// The information label texts ("PicLabel1", "PicLabel2", "PicLabel3", "InfoLabel1", "InfoLabel2").
QString PicLabel1Text(const TPreviewParams &Params);
QString PicLabel2Text(const TPreviewParams &Params);
QString PicLabel3Text(const TPreviewParams &Params);
QString InfoLabel1Text(const TPreviewParams &Params);
QString InfoLabel2Text(const TPreviewParams &Params);
// A byte count in whole kilobytes when at least 1024, else in bytes.
QString ByteSizeText(qint64 Bytes);
struct TPictureFileType;
// "*.ext" for each extension of the type, joined by ";", and its "description (masks)|masks".
QString FileTypeMasks(const TPictureFileType &Type);
QString FileTypeFilterEntry(const TPictureFileType &Type);
// Qt's "description (masks)" list of a "description|masks|..." filter.
QStringList QtNameFilters(const QString &Filter);
// The masks of the FilterIndex-th entry (from 1) of a "description|masks|..." filter.
QString FilterMasks(const QString &Filter, int FilterIndex);

class TOpenImageEnDialog : public TdtpPictureOpenDialog {
public:
  // Owner nil makes a window of its own.
  explicit TOpenImageEnDialog(QWidget *Owner = nullptr);
  ~TOpenImageEnDialog() override;

  // Properties (see the dialogs' callers).
  bool AutoSetFilter = true;
  bool ExtendedDialog = true;
  bool ShowAllFrames = true;
  bool AlwaysAnimate = false;
  bool MultiSelect = false;
  int MsgLanguage = 0;
  QString Filter;      // "description|masks|description|masks"
  int FilterIndex = 0; // from 1; 0 derives it from FileName's extension
  QString Title;
  QString DefaultExt;
  QString FileName;
  QStringList Files; // the chosen files with multi-selection, FileName first

  const QString &InitialDir() const { return FInitialDir; }
  // Keeps the folder without a trailing "/" unless it is the root.
  void SetInitialDir(const QString &Folder) override;
  bool Execute() override;
  QString GetFileName() const override { return FileName; }

  // Fired once the dialog is shown, and after every preview.
  std::function<void()> OnShow;
  std::function<void()> OnSelectionChange;

  // The dialog while Execute runs (for the events above and for tests); nil otherwise.
  QFileDialog *Dialog() const { return FDialog.get(); }
  // The preview rule for one file, as a selection change runs it.
  void PreviewFile(const QString &File);
  // What the preview shows: the single picture and the frames of a multi-page file.
  const QImage &PreviewImage() const { return FImage; }
  int FrameCount() const { return FFrameCount; }
  bool FramesShown() const;
  QString LabelText(const QString &Name) const;
  void SetPreviewEnabled(bool On);
  // The full-size preview window ("PreviewForm"), modal.
  void ShowFullSize();

protected:
  // The filter that AutoSetFilter builds.
  virtual QString BuildFilter() const;
  virtual void ConfigureDialog(QFileDialog &Dialog);
  virtual bool Accepted(QFileDialog &Dialog);
  // The files the dialog was accepted with: the name box's file where it named one, else
  // Qt's selection.
  static QStringList ChosenFiles(const QFileDialog &Dialog);
  // The preview column, created with the dialog.
  QWidget *FColumn = nullptr;
  QWidget *FOwner;

private:
  void CreateColumn(QFileDialog &Dialog);
  void ClearPreview();
  void ShowLabels(const TPreviewParams &Params);
  void ApplyZoom();
  void ShowFrame(int Index);

  QString FInitialDir;
  std::unique_ptr<QFileDialog> FDialog;
  bool FPreviewing = false;
  QImage FImage;
  std::vector<QImage> FFrames;
  int FFrameCount = 0;
  int FShownFrame = 0;
  QString FPreviewedFile;
  QScrollArea *FScroll = nullptr;
  QLabel *FView = nullptr;
  QListWidget *FFrameView = nullptr;
  QLabel *FLabels[5] = {};
  QComboBox *FZoom = nullptr;
  QCheckBox *FPreviewCheck = nullptr;
  QPushButton *FPreviewButton = nullptr;
  QPushButton *FPlayButton = nullptr;
  QTimer *FPlayTimer = nullptr;
};
