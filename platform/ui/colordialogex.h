#pragma once
// TsColorDialogEx: the colour dialog of the program, on Windows colour values: a main
// palette from a palette file of the program folder's "palettes", an HSV picker, hue,
// saturation and brightness, red, green and blue and hex entry, a large swatch and a screen
// picker. TsColorDialogFormEx is its form, one per run.

#include "platform/ui/colorselectex.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class THSVBoxEx;
class TsColorGrid;

// The palette shown last in this run; empty at start. Shared with the colour panel.
extern QString LastPaletteName;
// The default palette, "HuesAndBrightnesses".
extern const QString DefaultPaletteName;
// The 289 colours the main palette shows until a palette file is read.
const QStringList &DesignPaletteColors();

// Options of the colour dialog.
enum TColorDialogOption : uint8_t {
  cdFullOpen = 1,        // the dialog opens at its full width
  cdPreventFullOpen = 2, // "Define colors" stays disabled
  cdShowHelp = 4,
};

class TsColorDialogEx : public TColorChooser {
public:
  // Shown at start; the result after OK.
  TColor Color{0};
  // Use the platform's plain colour dialog.
  bool StandardDlg = false;
  // When not empty, the main palette's colours for one run.
  QStringList MainColors;
  // The additional palette's colours, kept across runs of this dialog object; every run
  // ends with the additional palette's list, after OK or not.
  QStringList CustomColors;
  // TColorDialogOption flags.
  uint8_t Options = cdFullOpen;
  // The folder of the palette files; empty for the program folder's "palettes".
  QString PaletteFolder;
  // The help topic of the Help button (shown with cdShowHelp) and what opens it; without
  // OnHelp the button stays hidden.
  int HelpContext = 0;
  std::function<void(int HelpContext)> OnHelp;
  // That folder, ending with "/".
  QString PaletteFolderPath() const;

  // True when the user pressed OK.
  bool Execute(QWidget *Parent);
  bool Choose(QWidget *Parent, TColor &Value) override;
};

class TsColorDialogFormEx : public QDialog {
public:
  TsColorDialogFormEx(TsColorDialogEx &Dialog, QWidget *Parent = nullptr);
  ~TsColorDialogFormEx() override;

  // Shows a colour in every part but the group being typed in; a selected palette cell of
  // another colour is deselected.
  void ShowColor(TColor Color);
  TColor SelectedColor() const { return FSelected; }
  // Loads the palette of that name (cells without a line are white) and makes it the last one.
  void SelectPalette(const QString &Name);
  // The screen picker; Pick stands in for the platform's picker in tests.
  void RunPicker();
  std::function<std::optional<TColor>()> Pick;

  QComboBox *scpal = nullptr;
  TsColorGrid *MainPal = nullptr;
  QFrame *SelectedPanel = nullptr;
  QToolButton *sSpeedButton1 = nullptr;
  THSVBoxEx *ColorPanel = nullptr;
  QSpinBox *sHEdit = nullptr, *sSEdit = nullptr, *sVEdit = nullptr, *sREdit = nullptr, *sGEdit = nullptr,
           *sBEdit = nullptr;
  QLineEdit *sEditHex = nullptr;
  QPushButton *sBitBtn1 = nullptr, *sBitBtn2 = nullptr, *sBitBtn5 = nullptr;
  // The area beyond the form's fixed width, never on screen: the additional palette (8 x 2
  // cells, "FFFFFF" for an empty slot), its buttons, the decimal entry and the cyan, magenta,
  // yellow and black entry in percent of 255.
  TsColorGrid *AddPal = nullptr;
  QPushButton *sBitBtnAdd = nullptr, *sBitBtnDefine = nullptr;
  QSpinBox *sDecEdit = nullptr;
  QSpinBox *sCEdit = nullptr, *sMEdit = nullptr, *sYEdit = nullptr, *sKEdit = nullptr;

  // Puts the shown colour into the selected slot of the additional palette, else into its
  // first empty one, else into the first.
  void AddToCustomColors();

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  enum TGroup { egNone, egHSV, egRGB, egHex, egDec, egCMYK };
  void Typed(TGroup Group, TColor Color);

  TsColorDialogEx &FDialog;
  TColor FSelected{0};
  bool FRefreshing = false;
  TGroup FEnteredBy = egNone;
};
