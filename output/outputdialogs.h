#pragma once
// TOutputDialogs: the standard dialogs printing and the exports ask through. The default opens
// the real ones; tests put their own answers in.

#include "platform/imaging/imageenio.h"

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

// What the picture save dialog asks: the file name and the writer's options. The caller fills
// the starting values; a confirmed dialog returns the chosen name and options.
struct TSavePictureRequest {
  QString Title;
  QString StartFolder;
  QString FileName;         // suggested name; the chosen full path after OK
  QString Filter;           // "description|masks|..."; empty for every writable format
  int FilterIndex = 0;      // from 1; 0 derives it from the file name
  QString DefaultExtension; // ".jpg"
  bool Advanced = true;     // offer the writer options
  TIOParams Params;
};

// The 1-based entry of the writable formats' list whose extensions hold Extension (".jpg").
int WritableFilterIndex(const QString &Extension);

class TOutputDialogs {
public:
  virtual ~TOutputDialogs() = default;
  // The print dialog with pages 1 .. PageCount; false when cancelled. FromPage and ToPage are
  // the chosen range, both 0 for every page. A PDF printer without a file asks for one.
  virtual bool PrintDialog(QWidget *Parent, QPrinter &Printer, int PageCount, int &FromPage, int &ToPage);
  // The driver settings; false when cancelled.
  virtual bool PageSetupDialog(QWidget *Parent, QPrinter &Printer);
  // A file to write, with overwrite prompt; empty when cancelled.
  virtual QString SaveFileName(QWidget *Parent, const QString &Title, const QString &StartFolder,
                               const QString &Filter, const QString &DefaultSuffix);
  // The picture save dialog; false when cancelled. The shell gives the program's own; this
  // one is a plain file dialog.
  virtual bool SavePicture(QWidget *Parent, TSavePictureRequest &Request);
};
