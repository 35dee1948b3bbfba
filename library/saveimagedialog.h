#pragma once
// TSaveImageEnDialog: the picture save dialog of the exports. It is attached to a picture
// input/output object (TImageEnIO) whose writer parameters it edits: a filter change sets the
// format, "Advanced" opens the format's options (JPEG quality and coding, PNG compression and
// filter), and a cancelled dialog gives the parameters back as they were.
//
// Use: set AttachedImageEnIO (not owned; it must outlive Execute), optionally FilterIndex,
// DefaultExt (".jpg" or ".png") and FileName; Execute; on true save with
// AttachedImageEnIO->SaveToFile(FileName, bitmap).

#include "library/openimagedialog.h"

class TImageEnIO;

// ExOptions bits.
inline constexpr int sdoPreview = 1;
inline constexpr int sdoAdvanced = 2;

class TSaveImageEnDialog : public TOpenImageEnDialog {
public:
  explicit TSaveImageEnDialog(QWidget *Owner = nullptr);
  ~TSaveImageEnDialog() override;

  int ExOptions = sdoPreview | sdoAdvanced;
  TImageEnIO *AttachedImageEnIO = nullptr;

  // Raises EPictureError "Cannot execute TSaveImageEnDialog with AttachedImageEnIO empty."
  // without an attached object. On true FileName ends with an extension: the current
  // filter's when the user typed none.
  bool Execute() override;

  // "Advanced": the writer options of the format named by the file-name box, else by the
  // current filter, else by DefaultExt; false when that format has none or the user cancels.
  bool ShowAdvanced();
  // Replaces the file name's extension by the filter's first mask's (the text up to the
  // first "." plus it); a name without "." gets it appended.
  static QString WithFilterExtension(const QString &Name, const QString &Masks);
  // The extension of a filter's first mask, from its "." up to the first ";".
  static QString FirstMaskExtension(const QString &Masks);

  // Replaced by tests: the options dialog of a format, editing the attached parameters.
  std::function<bool(TPictureFormat)> OnWriterOptions;

protected:
  QString BuildFilter() const override;
  void ConfigureDialog(QFileDialog &Dialog) override;
  bool Accepted(QFileDialog &Dialog) override;

private:
  TPictureFormat CurrentFormat() const;
  void FilterChanged(const QString &NameFilter);
  bool RunWriterOptions(TPictureFormat Format);

  QPushButton *FAdvanced = nullptr;
};
