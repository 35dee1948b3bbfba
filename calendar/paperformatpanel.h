#pragma once
// TPaperFormatPanel: the paper formats of the shell's "Project settings" page: six photo
// formats and the named formats of the paper table, in two orientations. Choosing one sets
// the size of every page of the document and rescales every shape so that the layout keeps
// its proportions; the size captions follow the display unit.

#include <QString>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class TCalendarHost;
class TdtpDocument;
class TPaperDatabase;

// Width and height (mm) of sformat1 .. sformat6 in the orientation "sori1".
struct TPhotoFormat {
  float Width, Height;
};
extern const std::array<TPhotoFormat, 6> PhotoFormats;

class TPaperFormatPanel : public QWidget {
public:
  // The panel keeps the three pointers; none is owned.
  TPaperFormatPanel(TdtpDocument &Document, TPaperDatabase &Paper, TCalendarHost &Host, QWidget *Parent = nullptr);
  ~TPaperFormatPanel() override;

  // "sformat1" .. "sformat7" ("sformat2" when empty), "sori1" or "sori2" ("sori1" when empty),
  // and the paper-table name chosen for "sformat7". Settings and project values of the shell.
  QString PaperSizeName, PaperOrientation, PaperCustomName;
  // Size (mm) of the paper-table format last applied; 0 until then.
  float CustomPaperWidth = 0, CustomPaperHeight = 0;

  // 0 centimetres, 1 millimetres, 2 inches; UpdatePaperSizeLabels follows a change.
  int DisplayUnit() const { return FDisplayUnit; }
  void SetDisplayUnit(int Unit);

  // Applies the three names to the document. With KeepShapes only the page sizes change;
  // without it every shape is rescaled, the whole change one undo step. A paper-table size that is
  // not positive and finite is refused with a message, the pages kept; the result is then false.
  bool ApplyPaperFormat(bool KeepShapes);
  // For a project that names no paper: the names of the photo format or paper-table format
  // (in either orientation) that has the current page's size, applied with KeepShapes; with
  // none of that size the names are emptied, no button is pressed and the pages keep their
  // size. True when a format was found.
  bool TakeNamesFromPageSize();
  // The captions of sformat1 .. sformat6 in the display unit, and sLPaperName: the page's size.
  void UpdatePaperSizeLabels();
  // Refills sPaperName from the paper table.
  void RefillPaperNames();

  // The button handlers.
  void FormatClicked(const QString &Name);
  void OrientationClicked(const QString &Name);
  void PaperNameChanged();
  void EditPaperFormats();

  QToolButton *FormatButton(int Number) const { return FFormats[size_t(Number - 1)]; }

private:
  QString SizeText(float Millimetres, int Decimals) const;
  QString PageSizeText() const;
  void PressButtons();
  bool ApplyCustomFormat();
  void RescaleShapes(float W0, float H0);

  TdtpDocument &FDocument;
  TPaperDatabase &FPaper;
  TCalendarHost &FHost;
  int FDisplayUnit = 1;
  std::array<QToolButton *, 7> FFormats{};
  QToolButton *FOri1 = nullptr, *FOri2 = nullptr;
  QComboBox *FPaperName = nullptr;
  QLabel *FLPaperName = nullptr, *FLabHeight = nullptr;
  QPushButton *FEdit = nullptr;
};
