#pragma once
// TsColorPanel: a composite colour chooser: an HSV picker, a small palette, a hex edit, a
// screen-picker button and a swatch button. Every control that gives a colour sets the
// panel's colour, which the other controls then show, and fires OnChange. Editors hide the
// controls they do not need.

#include "platform/gfx/types.h"

#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class TColorChooser;
class THSVBoxEx;
class TsColorGrid;
class TsColorSelectEx;

class TsColorPanel : public QFrame {
public:
  explicit TsColorPanel(QWidget *Parent = nullptr);
  ~TsColorPanel() override;

  THSVBoxEx *ColorPanel = nullptr;
  TsColorGrid *MainPal = nullptr;
  QLineEdit *sEditHex = nullptr;
  QToolButton *sSpeedButton1 = nullptr;
  QFrame *SelectedPanel = nullptr;
  TsColorSelectEx *sColorSelect = nullptr;
  // The dialog of a double click on the hex edit; nil makes one. Not owned.
  TColorChooser *Dialog = nullptr;
  // What a double click on the hex edit does: the dialog on the swatch's colour (a colour
  // dialog of the program's gets PanelPaletteName as its main palette and opens narrow); after
  // OK the colour is set and OnChange fires once more.
  void EditInDialog();

  // Shows Color in every part (the HSV picker unless it gave the colour), then OnChange.
  void SetPanelColor(TColor Color, bool FromHsv = false);
  TColor Color() const;
  // The screen picker as the button runs it; Pick stands in for the platform's picker in
  // tests (it previews through the callback and answers the pick).
  void RunPicker();
  std::function<std::optional<TColor>(std::function<void(TColor)> Preview)> Pick;
  // The last colour previewed or picked from the screen.
  TColor LastPicked() const { return FLastPicked; }

  // Its controls sit at fixed places: the panel asks for the extent of those shown (at least its
  // minimum size) and does not shrink below it.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // Fired whenever the panel's colour changes, also while the picker previews.
  std::function<void(TsColorPanel *Sender)> OnChange;
  // Fired when the picker button is pressed, before the picker shows, and when the picker
  // has closed, whatever its outcome.
  std::function<void(TsColorPanel *Sender)> OnPickerStart, OnPickerEnd;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void HexChanged();
  void Notify();

  QLabel *FHexLabel = nullptr;
  bool PanelUpdating = false;
  bool PanelNotifying = false;
  TColor FLastPicked{0};
};

// The palette the colour panels' dialog showed last in this run; empty at start. A double
// click on a panel's hex edit opens the dialog on it and takes back the one shown at OK.
extern QString PanelPaletteName;

// The 40 colours of the panel's 8 x 5 palette.
const QStringList &StandardPanelColors();
