// The real dialogs of printing and the exports.

#include "output/outputdialogs.h"

#include <QFileDialog>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

// Asks the user for printer settings, page ranges and file names through Qt's standard dialogs.
// PrintDialog and PageSetupDialog work directly on the caller's QPrinter, while SavePicture hands
// its answer back in the request. PrintDialog also calls the virtual SaveFileName when a PDF
// printer has no file yet, so an override of that method takes effect there too. A cancelled
// dialog comes back as false or an empty string.
bool TOutputDialogs::PrintDialog(QWidget *Parent, QPrinter &Printer, int PageCount, int &FromPage, int &ToPage) {
  const QPageLayout before = Printer.pageLayout();
  QPrintDialog dialog(&Printer, Parent);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  // An empty document still gets the range 1 to 1, as a maximum of 0 would lie below the minimum.
  dialog.setMinMax(1, std::max(1, PageCount));
  dialog.setFromTo(1, std::max(1, PageCount));
  if (dialog.exec() != QDialog::Accepted) return false;
  // The dialog lists only standard sizes and puts one of them in place of a sheet of the
  // page's own size: that sheet is kept.
  if (before.pageSize().id() == QPageSize::Custom && !before.pageSize().isEquivalentTo(Printer.pageLayout().pageSize()))
    Printer.setPageLayout(before);
  // 0 and 0 stand for the whole document and remain unless the user chose a page range.
  FromPage = ToPage = 0;
  if (Printer.printRange() == QPrinter::PageRange) FromPage = Printer.fromPage(), ToPage = Printer.toPage();
  if (Printer.outputFormat() == QPrinter::PdfFormat && Printer.outputFileName().isEmpty()) {
    const QString file = SaveFileName(Parent, QStringLiteral("Print to PDF"), QString(), QStringLiteral("PDF (*.pdf)"),
                                      QStringLiteral("pdf"));
    // Cancelling the file name cancels the whole print, although the print dialog itself was
    // accepted.
    if (file.isEmpty()) return false;
    Printer.setOutputFileName(file);
  }
  return true;
}

bool TOutputDialogs::PageSetupDialog(QWidget *Parent, QPrinter &Printer) {
  QPageSetupDialog dialog(&Printer, Parent);
  return dialog.exec() == QDialog::Accepted;
}

QString TOutputDialogs::SaveFileName(QWidget *Parent, const QString &Title, const QString &StartFolder,
                                     const QString &Filter, const QString &DefaultSuffix) {
  QFileDialog dialog(Parent, Title, StartFolder, Filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(DefaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

// Counts only writable types, so the number fits the list SavePicture builds for an empty Filter.
// If the first type is read-only, a match on the third returns 2. ".JPG" and "jpg" are looked up
// alike, and 0 means no match.
int WritableFilterIndex(const QString &Extension) {
  const QString ext = Extension.startsWith(QLatin1Char('.')) ? Extension.mid(1).toLower() : Extension.toLower();
  int index = 0;
  for (const TPictureFileType &t : PictureFileTypes()) {
    if (!t.CanWrite) continue;
    ++index;
    if (t.Extensions.contains(ext)) return index;
  }
  return 0;
}

bool TOutputDialogs::SavePicture(QWidget *Parent, TSavePictureRequest &Request) {
  QStringList filters;
  if (Request.Filter.isEmpty()) {
    for (const TPictureFileType &t : PictureFileTypes())
      if (t.CanWrite) filters << t.Description + QStringLiteral(" (*.") + t.Extensions.join(QStringLiteral(" *.")) + QStringLiteral(")");
  } else {
    const QStringList parts = Request.Filter.split(QLatin1Char('|'));
    // Steps through pairs of description and masks and keeps the description; a last part without
    // a partner is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
      filters << parts[i];
  }
  QFileDialog dialog(Parent, Request.Title, Request.StartFolder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filters);
  // FilterIndex counts from 1, the list from 0. A value outside the list leaves the dialog's own
  // selection.
  if (Request.FilterIndex >= 1 && Request.FilterIndex <= filters.size()) dialog.selectNameFilter(filters[Request.FilterIndex - 1]);
  QString suffix = Request.DefaultExtension;
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  if (!Request.FileName.isEmpty()) dialog.selectFile(Request.FileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  // Written only after acceptance, so a cancelled dialog leaves the caller's suggested name in
  // place.
  Request.FileName = dialog.selectedFiles().first();
  return true;
}
