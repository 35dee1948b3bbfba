// The real dialogs of printing and the exports.

#include "output/outputdialogs.h"

#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

bool TOutputDialogs::PrintDialog(QWidget *Parent, QPrinter &Printer, int PageCount, int &FromPage, int &ToPage) {
  QPrintDialog dialog(&Printer, Parent);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setMinMax(1, std::max(1, PageCount));
  dialog.setFromTo(1, std::max(1, PageCount));
  if (dialog.exec() != QDialog::Accepted) return false;
  FromPage = ToPage = 0;
  if (Printer.printRange() == QPrinter::PageRange) FromPage = Printer.fromPage(), ToPage = Printer.toPage();
  if (Printer.outputFormat() == QPrinter::PdfFormat && Printer.outputFileName().isEmpty()) {
    const QString file = SaveFileName(Parent, QStringLiteral("Print to PDF"), QString(), QStringLiteral("PDF (*.pdf)"),
                                      QStringLiteral("pdf"));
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

bool TOutputDialogs::SavePicture(QWidget *Parent, TSavePictureRequest &Request) {
  QFileDialog dialog(Parent, Request.Title, Request.StartFolder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(Request.Filters);
  if (Request.FilterIndex >= 0 && Request.FilterIndex < Request.Filters.size())
    dialog.selectNameFilter(Request.Filters[Request.FilterIndex]);
  QString suffix = Request.DefaultExtension;
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  if (!Request.FileName.isEmpty()) dialog.selectFile(Request.FileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  Request.FileName = dialog.selectedFiles().first();
  Request.FilterIndex = int(Request.Filters.indexOf(dialog.selectedNameFilter()));
  return true;
}
