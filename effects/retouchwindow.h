#pragma once
// The modal retouch window "Red Eye Repair": red-eye removal in a selected ellipse, cloning,
// erasing to transparency by brush or selection, restoring the picture as it was when the
// window opened, brush retouching, painting and flood fill, each undoable. The window works
// on its own copy of the picture; the caller takes the result after OK.

#include "effects/retouchcanvas.h"
#include "platform/imaging/brushengine.h"
#include "platform/imaging/retouchundo.h"

#include <QDialog>

#include <array>
#include <memory>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QToolButton;
class TEffectDialogHost;

// The tool the picture panel opens the window with.
enum class TRetouchStartTool : uint8_t { rtRedEye, rtClone, rtErase, rtRetouch, rtRestore };

// What a tool shows, one flag per group or setting row of the window.
enum TRetouchPart : uint32_t {
  rpToolRedEye = 1u << 0,
  rpBoxRedEye = 1u << 1,
  rpToolClone = 1u << 2,
  rpToolErase = 1u << 3,
  rpToolRetouch = 1u << 4,
  rpToolRestore = 1u << 5,
  rpToolPaint = 1u << 6,
  rpBoxBrush = 1u << 7,
  rpBoxWand = 1u << 8,
  rpRadius = 1u << 9,
  rpFeather = 1u << 10,
  rpOpacity = 1u << 11,
  rpBrushKind = 1u << 12,
  rpLargeSteps = 1u << 13,
  rpPaintOnce = 1u << 14,
  rpAlphaEditing = 1u << 15,
  rpRotate = 1u << 16,
  rpBlendMode = 1u << 17,
  rpColorPaint = 1u << 18,
  rpTolerance = 1u << 19,
  rpContiguous = 1u << 20,
  rpWandSettings = 1u << 21, // feather of the selection, "Auto Apply", "Apply", "Invert", "Deselect"
};
constexpr int RetouchPartCount = 22;

// The views of the table: which parts each tool shows.
enum class TRetouchView : uint8_t { rvRedEye, rvClone, rvRestore, rvRetouch, rvEraseBrush, rvEraseWand, rvEraseSelection, rvPaint, rvFill };
uint32_t RetouchViewParts(TRetouchView View);

class TRDWorkshop : public QDialog {
public:
  // Edits a copy of Picture. Host (not owned) gives translations, messages, the program
  // folder and the picture-open dialog.
  TRDWorkshop(const TBitmap32 &Picture, TEffectDialogHost *Host, QWidget *Parent = nullptr);
  ~TRDWorkshop() override;

  // Makes Button the only pressed tool of tbtn_1..tbtn_9, shows its groups, sets the tool
  // number and the interaction.
  void DownButton(QAbstractButton *Button);
  // The same for the retouch sub-tools (Blur 6 .. Darken 11), as for "Retouch Tools".
  void DownRTButton(QAbstractButton *Button);
  // The same for the erase sub-tools.
  void DownEraseButton(QAbstractButton *Button);
  // 1 painting, 2 lasso, 3 magic wand, 4 ellipse, 5 rectangle, 0 none.
  void SetInteraction();
  // The brush of the settings at Radius.
  TRetouchBrush SetupBrush(int Radius) const;
  void SaveRetouchUndo();
  void RetouchUndo();
  void RetouchRedo();
  void UpdateUndoButtons();
  // Softens the selection by sEdit1.
  void FeatherSelection();
  // "Apply" of the selection box: the selected pixels become transparent (one undo step).
  void ApplySelection();
  // "Apply" of the red-eye box on the selection (one undo step).
  void ApplyRedEye();
  // Chooses a brush picture from the program folder's "brushes"; false on cancel or when it
  // cannot be read (the brush kind then stays or returns to "Default").
  bool LoadBrushFile();
  void ZoomPage();

  // The picture being edited (layer 1) and its undo steps.
  const TBitmap32 &Picture() const { return FPicture; }
  const TRetouchHistory &History() const { return FHistory; }
  int ToolNumber() const { return int(FEngine.Tool); }
  int Interaction() const { return FInteraction; }
  const std::optional<TByteMap> &Selection() const { return FSelection; }
  // Sets the selection as the view would and runs the selection handling.
  void SetSelection(std::optional<TByteMap> Mask);
  TPoint CloneAnchor() const { return FCloneAnchor; }

  // Named as the window's controls.
  TRetouchCanvas *ImageEnView2 = nullptr;
  TRetouchNavigator *ImageEnView1 = nullptr;
  QLabel *ImageEnView3 = nullptr;
  QScrollArea *PreviewArea = nullptr;
  QWidget *Panel1 = nullptr;
  QToolButton *tbtn_1 = nullptr, *tbtn_2 = nullptr, *tbtn_3 = nullptr, *tbtn_4 = nullptr, *tbtn_5 = nullptr,
              *tbtn_8 = nullptr, *tbtn_9 = nullptr;
  QToolButton *tbtn_er1 = nullptr, *tbtn_er2 = nullptr, *tbtn_er3 = nullptr, *tbtn_er4 = nullptr, *tbtn_er5 = nullptr;
  QToolButton *tbtn_rt1 = nullptr, *tbtn_rt2 = nullptr, *tbtn_rt3 = nullptr, *tbtn_rt4 = nullptr, *tbtn_rt5 = nullptr,
              *tbtn_rt6 = nullptr;
  QGroupBox *ToolRedEye = nullptr, *ToolClone = nullptr, *ToolErase = nullptr, *ToolRetouch = nullptr,
            *ToolRestore = nullptr, *ToolPaint = nullptr, *BoxRedEye = nullptr, *BoxBrush = nullptr, *BoxWand = nullptr;
  QSlider *RadiusBar = nullptr, *FeatherBar = nullptr, *OpacityBar = nullptr, *MagicTolBar = nullptr,
          *FeatherBar2 = nullptr, *ZoomBar = nullptr;
  QSpinBox *SpinEdit_BrushRadius = nullptr, *SpinEdit_BrushFeather = nullptr, *SpinEdit_BrushOpacity = nullptr,
           *MagicWandTolerance1 = nullptr, *sEdit1 = nullptr;
  QCheckBox *CheckBox_PaintOnlyOnce = nullptr, *CheckBox_EnableAlpha = nullptr, *CheckBox_LargeSteps = nullptr,
            *CheckBox_RotateBrush = nullptr, *IEMagicWandMode1 = nullptr, *AutoApply = nullptr;
  QRadioButton *RadioBrushDefault = nullptr, *RadioBrushFile = nullptr;
  QPushButton *LoadFile = nullptr, *ColorPaint = nullptr, *btnRedEyeApply = nullptr, *btnWandApply = nullptr,
              *btnInvert = nullptr, *btnDeselect = nullptr;
  QComboBox *ComboBox_BlendMode2 = nullptr;
  QPushButton *btnZoom11 = nullptr, *btnZoomIn = nullptr, *btnZoomOut = nullptr, *btnZoomPage = nullptr;
  QPushButton *btnUndo = nullptr, *btnRedo = nullptr, *btnOK = nullptr, *btnExit = nullptr;
  // The group or row widget of each part, in the order of TRetouchPart's bits.
  std::array<QWidget *, RetouchPartCount> Parts{};

protected:
  void showEvent(QShowEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;
  void closeEvent(QCloseEvent *Event) override;

private:
  void BuildControls();
  void ShowParts(uint32_t Parts);
  // The tool panel as wide as its shown rows need.
  void FitToolPanel();
  TRetouchView CurrentView() const;
  bool EraseSelectionDown() const;
  void BeginStroke(TPoint P);
  void EndStroke();
  void Press(TPoint P, Qt::KeyboardModifiers Modifiers);
  void Move(TPoint P);
  void Release(TPoint P);
  void PictureChanged(const TRect &R);
  // Runs Operation on the picture and the selection as one undo step.
  void ApplyToSelection(void (*Operation)(TBitmap32 &, const TByteMap &));
  void StepDone();

  TEffectDialogHost *FHost;
  TBitmap32 FPicture;
  TBitmap32 FRestoreSource;
  std::optional<TBitmap32> FCloneSource;
  TPoint FCloneAnchor{-1, -1};
  bool FSourceChanged = false;
  TBrushEngine FEngine;
  bool FEngineCreated = false, FEngineIdle = true;
  TRetouchHistory FHistory;
  TTileBackup *FStrokeStep = nullptr;
  int FInteraction = 1;
  std::optional<TByteMap> FSelection;
  // The selection being drawn: the lasso's points or the rectangle's corners.
  std::vector<TFloatPoint> FLasso;
  TPoint FBandStart{0, 0};
  bool FSelecting = false;
  TBitmap32 FBrushImage;
  QButtonGroup *FTools = nullptr, *FEraseTools = nullptr, *FRetouchTools = nullptr;
  bool FShown = false;
};

// Opens the retouch window on a copy of Picture with StartTool. True only when the window
// closed with OK after at least one change; Picture then holds the edited picture.
bool RetouchPicture(TBitmap32 &Picture, TRetouchStartTool StartTool, TEffectDialogHost *Host, QWidget *Parent = nullptr);
