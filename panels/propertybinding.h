#pragma once
// TPropertyBinding: the one mechanism by which the panels tie controls to properties. A row
// names a control, the class of target it applies to, the getter and setter, the conversion
// between control value and property value, the range, the label, when a change applies
// (trigger), how it is recorded for undo, how several targets with differing values show,
// and the last-used cell the value is remembered in. Shape panels bind TdtpShape targets
// (every edited shape), effect editors one TdtpEffect.
//
// Controls: TsDecimalSpinEdit (its value), QAbstractSlider (its position), checkable buttons
// such as QCheckBox and QRadioButton (0/1), QComboBox (its index), TmKnob (its position),
// TsColorSelectEx and TsColorPanel (the colour value).

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QObject;
class QWidget;
class TdtpEffect;
class TdtpShape;
class TsDecimalSpinEdit;

// When a change of the control applies.
enum class TBindTrigger {
  btChange,  // every change of the control
  btCommit,  // number edits: typed text applies on Enter, Up or Down only (the typing group
             // of the row); spin buttons, steps and leaving the edit apply when not typing
  btRelease, // sliders and knobs: a mouse drag applies once on release, keys at once
  btExit,    // number edits as btCommit, but other changes of the value (wheel, page keys,
             // pasted text) wait until the edit is left
};

// How a change is recorded for undo. Every apply is one undo step of its own, but the keys of
// one run of typing into a number edit that applies on every change fold into the step of
// the run's first key.
enum class TBindUndo {
  buSetter,      // the setter records
  buMerge,       // the setter records; the changes of one drag fold into one command
  buEffectState, // the setter records nothing: the whole effect is recorded before the
                 // first change of a gesture
  buShapeState,  // the setter records nothing: the shape flag StateName is recorded first
};

// How the row shows targets whose values differ from the first target's.
enum class TMultiDisplay {
  mdFirst,   // the first target only
  mdEmpty,   // the number edit is emptied
  mdVarious, // the value label reads "Various"
  mdBlank,   // the value label reads " "
};

template <class T> struct TBindingRow {
  QWidget *Control = nullptr;
  // Class filter; empty accepts every target.
  std::function<bool(const T &)> Accepts;
  std::function<double(const T &)> Get;
  std::function<void(T &, double)> Set;
  // Control value to property value and back; empty is the identity. Slider positions are
  // rounded half to even, edit values to the edit's decimals.
  std::function<double(double)> ToValue;
  std::function<double(double)> ToPosition;
  // May rewrite the control value before it applies (and show the rewritten value); false
  // refuses the value.
  std::function<bool(double &)> Filter;
  // Run at every refill before the values are shown (decimals, steps, ranges that follow
  // the target or a setting).
  std::function<void(TBindingRow &, const T &)> Prepare;
  // Control range; equal Min and Max leave the control's own range.
  double Min = 0, Max = 0, Step = 0;
  int Decimals = -1;
  // The value label and its text for a property value; empty LabelText writes the number.
  QLabel *Label = nullptr;
  std::function<QString(double)> LabelText;
  // A number edit paired with a slider row: it shows EditFromValue of the property, and a
  // change of it moves the slider to ToPosition(ValueFromEdit(edit)), which applies.
  TsDecimalSpinEdit *Edit = nullptr;
  std::function<double(double)> EditFromValue, ValueFromEdit;
  TBindTrigger Trigger = TBindTrigger::btChange;
  int TypingGroup = 0;
  TBindUndo Undo = TBindUndo::buSetter;
  QString StateName;
  TMultiDisplay Multi = TMultiDisplay::mdFirst;
  // The last-used cell; called with the property value before the setters.
  std::function<void(double)> Remember;
  // Fast preview while the slider's mouse button is down.
  bool FastPreview = false;
};

template <class T> class TPropertyBinding {
public:
  struct TContext {
    // The targets in order (the focused shape first).
    std::function<std::vector<T *>()> Targets;
    // Set while the owner refills; nothing applies then.
    std::function<bool()> Updating;
    // One undo step around an apply; empty for none.
    std::function<void()> BeginChange, EndChange;
    // Draft rendering of the targets' shapes while a fast-preview slider is held.
    std::function<void(bool)> DraftRender;
    // Run after a row applied (an editor shows the new value in its other controls).
    std::function<void(int Index)> AfterApply;
  };

  explicit TPropertyBinding(TContext Context);
  ~TPropertyBinding();
  TPropertyBinding(const TPropertyBinding &) = delete;
  TPropertyBinding &operator=(const TPropertyBinding &) = delete;

  // Sets the control's range and connects it; the row's index.
  int Add(TBindingRow<T> Row);
  int RowCount() const;
  TBindingRow<T> &Row(int Index);
  // -1 when no row has that control.
  int IndexOf(const QObject *Control) const;

  // Fills every row from the targets; the owner calls it under its updating flag. Rows
  // that show without reporting need no flag.
  void Refill();
  // Every row but one.
  void RefillExcept(int Index);
  // Applies a control value of a row as its trigger would (Filter, conversion, undo).
  // Merge folds it into the row's command of the last step.
  void Apply(int Index, double ControlValue, bool Merge = false);
  // The current value of the row's control.
  double ControlValue(int Index) const;
  // Typed text waits in the typing group for Enter, Up or Down.
  bool Typing(int Group) const;
  // A mouse drag or knob turn of the row is under way.
  bool Dragging(int Index) const;

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

extern template class TPropertyBinding<TdtpShape>;
extern template class TPropertyBinding<TdtpEffect>;
using TShapeBinding = TPropertyBinding<TdtpShape>;
using TEffectBinding = TPropertyBinding<TdtpEffect>;
using TShapeRow = TBindingRow<TdtpShape>;
using TEffectRow = TBindingRow<TdtpEffect>;

// Round half to even to Decimals places.
double RoundTo(double Value, int Decimals);
// printf formatting of one number ("%3.1f", "%d", "%3.1f%%"); %d takes the value rounded.
QString FormatValue(const char *Format, double Value);
