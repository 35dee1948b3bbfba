#pragma once
// The text panels. TfrTextBaseShape: what every text shape shares (font with the recent
// fonts on top, size in points, style toggles, alignment, colour, outline, character
// spacing and a menu of the text styles used in the document); TfrTextShape adds the one-line
// text and AutoSize of plain texts, TfrMemoShape the lines, AutoSize, WordWrap and line
// height of outline memos. Each control is a binding row or a hook over the edited shapes.

#include "panels/frshape.h"
#include "platform/gfx/types.h"

#include <QIcon>

#include <QString>

#include <functional>
#include <map>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class TRecentFontComboBox;
class TdtpTextBaseShape;
class TsColorPanel;
class TsColorSelectEx;

class TfrTextBaseShape : public TfrShape {
public:
  // Typing group of the size, outline width and spacing edits.
  static constexpr int TextTyping = 2;

  explicit TfrTextBaseShape(TPanelServices &Services, QWidget *Parent = nullptr);
  ~TfrTextBaseShape() override;

  bool TextTypingMode() const { return FBinding->Typing(TextTyping); }

  // The style presets of the last refill: one shape per key, in key order.
  const std::map<QString, TdtpShape *> &Presets() const { return FPresets; }
  // Rebuilds the presets and their menu from the loaded pages of the document; errors leave
  // a shorter or empty menu.
  void BuildStylePresets();
  // Every edited text takes over the preset's shape but keeps its text, position and angle;
  // one undo step. Index counts the menu's items.
  void PresetItemClick(int Index);

  TRecentFontComboBox *cbbFontName = nullptr;
  TsDecimalSpinEdit *edFontHeightPts = nullptr;
  QToolButton *sBitBold = nullptr, *sBitItal = nullptr, *sBitUnder = nullptr, *sBitstrike = nullptr;
  // Exclusive; ids are the alignments: left 0, centre 2, right 1.
  QButtonGroup *Alignment = nullptr;
  QToolButton *sBitleft = nullptr, *sBitcenter = nullptr, *sBitright = nullptr;
  TsColorPanel *sColorPanel1 = nullptr;
  QToolButton *sBitoutline = nullptr;
  QGroupBox *sGroutline = nullptr;
  TsColorSelectEx *soutlinecolor = nullptr;
  TsDecimalSpinEdit *soutlinewidth = nullptr;
  QGroupBox *sGroupBox3 = nullptr;
  TsDecimalSpinEdit *sSpinEdit1 = nullptr;
  QToolButton *sPreset1 = nullptr;
  QMenu *PresetMenu1 = nullptr;
  // The box of this panel's own text rows (the derived panels fill it).
  QWidget *TextBox = nullptr;

protected:
  void UpdateControls() override;
  // The edited shapes that are text shapes, in list order.
  std::vector<TdtpTextBaseShape *> TextShapes() const;
  // Runs Fn on every edited text shape as one undo step.
  void ForEachText(const std::function<void(TdtpTextBaseShape &)> &Fn);
  // Adds a widget to the panel's column, above the closing stretch.
  void AddToColumn(QWidget *Widget);
  // The document ignores keys while Box has the focus; a refill for another document, or
  // none, gives them back.
  void HoldKeysWhileFocused(QWidget *Box);
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void FontNameChosen(const QString &Name);
  void AddStyleToggle(QToolButton *Button, uint8_t Style);

  void HoldKeyInput(bool Hold);

  std::map<QString, TdtpShape *> FPresets;
  std::vector<QWidget *> FKeyBoxes;
  TdtpDocument *FKeyInputHeld = nullptr;
};

class TfrTextShape : public TfrTextBaseShape {
public:
  explicit TfrTextShape(TPanelServices &Services, QWidget *Parent = nullptr);

  // Leaving the box applies an edited text to every plain text.
  void edTextExit();

  QLineEdit *edText = nullptr;
  QCheckBox *chbAutoSize = nullptr;

protected:
  void UpdateControls() override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;
};

class TfrMemoShape : public TfrTextBaseShape {
public:
  explicit TfrMemoShape(TPanelServices &Services, QWidget *Parent = nullptr);

  QPlainTextEdit *reText = nullptr;
  QCheckBox *chbAutoSize = nullptr, *chbWordWrap = nullptr;
  TsDecimalSpinEdit *sLineHeightEdit1 = nullptr;

protected:
  void UpdateControls() override;

private:
  void reTextChange();
};

// The preset item's picture: a 13-pixel square at x 5 filled with Fill, outlined with
// Outline when Outlined.
QIcon DrawPresetItem(TColor Fill, TColor Outline, bool Outlined);
// Lines of a text box joined by CR LF, as the memo shapes keep them.
QString MemoText(const QString &PlainText);

class TPanelFactory;
// Registers the text and outline-text panels by class name.
void RegisterTextPanels(TPanelFactory &Factory, TPanelServices &Services);
