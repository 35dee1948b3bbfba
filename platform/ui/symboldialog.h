#pragma once
// TmxSymbolDialog: the insert-symbol dialog. It shows the characters of codes 0..255 of a
// font as a 16 x 16 grid, the codes read as Windows-1252; inserting one reports its code and
// leaves the dialog open for the next. Codes without a printable character are not offered.

#include <QDialog>

#include <functional>

class QPushButton;
class QTableWidget;

class TmxSymbolDialog : public QDialog {
public:
  explicit TmxSymbolDialog(QWidget *Parent = nullptr);

  // The character of a code 0..255 in Windows-1252; U+FFFD for the five undefined codes
  // and codes outside 0..255.
  static QChar CodeToChar(int Code);

  // The grid shows the characters in that font.
  void SetFontName(const QString &Name);
  QString FontName() const { return FFontName; }
  // The code of the chosen cell; -1 for none.
  int SelectedCode() const;
  // Reports Code through OnInsertSymbol when it is offered.
  void InsertSymbol(int Code);

  QTableWidget *Grid = nullptr;
  QPushButton *InsertButton = nullptr;
  QPushButton *CloseButton = nullptr;
  std::function<void(int Code)> OnInsertSymbol;

private:
  QString FFontName;
};
