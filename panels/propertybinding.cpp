/*
 * Ties rows of panel controls to properties of shapes or effects, in both directions. Refill reads
 * the targets, converts the value to the control's scale and shows it quietly. A user's change
 * arrives through the handlers that Connect attaches and ends in Apply, which filters and converts
 * it and writes it to the accepted targets. Flags kept per row (drag, typing run, sync) decide
 * whether a change opens an undo step or folds into the one before. Apply does nothing while
 * Context.Updating reports true.
 */
#include "panels/propertybinding.h"

#include "engine/shapes/effect.h"
#include "engine/shapes/shape.h"
#include "panels/decimalspinedit.h"
#include "platform/core/finally.h"
#include "platform/ui/colorpanel.h"
#include "platform/ui/colorselectex.h"
#include "platform/ui/knob.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <map>

// A negative Decimals leaves Value as it is. In the default rounding mode halves go to the even
// neighbour: 0.125 with 2 decimals becomes 12.5, then 12, then 0.12.
double RoundTo(double Value, int Decimals) {
  if (Decimals < 0) return Value;
  const double Scale = std::pow(10.0, Decimals);
  return std::nearbyint(Value * Scale) / Scale;
}

QString FormatValue(const char *Format, double Value) {
  const QByteArray F(Format);
  if (F.contains('d')) return QString::asprintf(Format, int(std::nearbyint(Value)));
  return QString::asprintf(Format, Value);
}

namespace {

// These overloads let the template treat shapes and effects alike; Apply calls them before the
// setter.
void MergeTarget(TdtpShape &Shape) { Shape.MergeNextUndo(); }
void MergeTarget(TdtpEffect &Effect) { Effect.MergeUndo(); }
void RecordTargetState(TdtpShape &Shape, const QString &Name) { Shape.RecordState(Name); }
void RecordTargetState(TdtpEffect &Effect, const QString &) { Effect.RecordState(); }

// Changing focus, a bare modifier or Escape doesn't begin a typed entry. Other keys do, Left and
// Right included; the event filter handles Enter, Up and Down before asking.
bool IsTypingKey(int Key) {
  switch (Key) {
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
  case Qt::Key_Shift:
  case Qt::Key_Control:
  case Qt::Key_Alt:
  case Qt::Key_Meta:
  case Qt::Key_Escape:
    return false;
  default:
    return true;
  }
}

} // namespace

// Being a QObject, the state can be the context of the Qt connections, which end with it, and the
// event filter of the controls.
template <class T> struct TPropertyBinding<T>::TState : QObject {
  struct TRowState {
    TBindingRow<T> Row;
    bool Dragging = false;
    // The next change of a drag is its first: it opens the undo step, and later ones merge into
    // it.
    bool First = true;
    // The partner edit is moving the slider, so the slider must not write back into that edit.
    bool Syncing = false;
    // A btExit edit's value changed without applying.
    bool Pending = false;
    // The edit's typing run whose first key applied: the run's later keys fold into its step.
    int TypedRun = 0;
    // A change of the partner edit moves the slider: how it applies.
    bool SyncMerge = false;
    // Set by SliderMoved and read by EditChanged: whether the move reached a target.
    bool SyncApplied = false;
  };

  TContext Context;
  std::vector<TRowState> Rows;
  // Keyed by TypingGroup: rows of one group share the flag, so typing in one edit also holds back
  // the btCommit changes of the others.
  std::map<int, bool> TypingGroups;

  bool Updating() const { return Context.Updating && Context.Updating(); }

  // Asks the context anew at each call. Null and unaccepted targets drop out; without a Targets
  // callback the list is empty.
  std::vector<T *> Targets(const TBindingRow<T> &Row) const {
    std::vector<T *> Result;
    if (!Context.Targets) return Result;
    for (T *Target : Context.Targets())
      if (Target && (!Row.Accepts || Row.Accepts(*Target))) Result.push_back(Target);
    return Result;
  }

  int IndexOf(const QObject *Control) const {
    for (size_t i = 0; i < Rows.size(); ++i)
      if (Rows[i].Row.Control == Control || Rows[i].Row.Edit == Control) return int(i);
    return -1;
  }

  double Position(const TBindingRow<T> &Row, double Value) const {
    return Row.ToPosition ? Row.ToPosition(Value) : Value;
  }

  // An exclusive button keeps its tick against setChecked(false): a value that ticks none of
  // the group's buttons lifts the rule for the moment.
  static void ShowChecked(QAbstractButton &Button, bool Checked) {
    QButtonGroup *Group = Button.group();
    // Plain setChecked will do for ticking, for a button already off, or where no exclusive rule
    // holds. A group's rule counts before the button's own.
    if (Checked || !Button.isChecked() || !(Group ? Group->exclusive() : Button.autoExclusive())) {
      Button.setChecked(Checked);
      return;
    }
    if (Group) Group->setExclusive(false);
    else Button.setAutoExclusive(false);
    Button.setChecked(false);
    if (Group) Group->setExclusive(true);
    else Button.setAutoExclusive(true);
  }

  // Shows a control value without letting the control report it.
  void Show(TBindingRow<T> &Row, double Position) {
    QWidget *C = Row.Control;
    const QSignalBlocker Block(C);
    if (auto *Spin = dynamic_cast<TsDecimalSpinEdit *>(C))
      Spin->SetValueQuietly(RoundTo(Position, Spin->DisplayDecimals()));
    else if (auto *Slider = dynamic_cast<QAbstractSlider *>(C))
      Slider->setValue(int(std::nearbyint(Position)));
    else if (auto *Check = dynamic_cast<QAbstractButton *>(C); Check && Check->isCheckable())
      ShowChecked(*Check, Position != 0);
    else if (auto *Combo = dynamic_cast<QComboBox *>(C))
      Combo->setCurrentIndex(int(Position));
    else if (auto *Knob = dynamic_cast<TmKnob *>(C)) {
      // The knob reports through OnChange, which the signal blocker doesn't reach. Moving the
      // callback out keeps a mere display from being applied as a change; it must go back
      // afterwards or the knob falls silent.
      auto Keep = std::move(Knob->OnChange);
      Knob->SetPosition(int(std::nearbyint(Position)));
      Knob->OnChange = std::move(Keep);
      Knob->UpdatePositionAngle();
    } else if (auto *Swatch = dynamic_cast<TsColorSelectEx *>(C))
      Swatch->SetColorValue(TColor(uint32_t(Position)));
    else if (auto *Panel = dynamic_cast<TsColorPanel *>(C)) {
      // The same detour as for the knob, as this callback isn't a Qt signal either.
      auto Keep = std::move(Panel->OnChange);
      Panel->SetPanelColor(TColor(uint32_t(Position)));
      Panel->OnChange = std::move(Keep);
    }
  }

  void ShowEdit(TRowState &S, double Value) {
    // While the edit drives the slider, rewriting it would replace the number still being typed.
    if (!S.Row.Edit || S.Syncing) return;
    S.Row.Edit->SetValueQuietly(S.Row.EditFromValue ? S.Row.EditFromValue(Value) : Value);
  }

  QString LabelText(const TBindingRow<T> &Row, double Value) const {
    return Row.LabelText ? Row.LabelText(Value) : QString::number(Value);
  }

  // A change typed into Spin folds into the step of the run's first key.
  static bool TypedMerge(const TRowState &S, const TsDecimalSpinEdit *Spin) {
    return Spin && Spin->Typing() && S.TypedRun == Spin->TypingRun();
  }
  // Called once a change has applied. One that wasn't typed stores 0, which ends the folding into
  // the earlier run.
  static void NoteTyped(TRowState &S, const TsDecimalSpinEdit *Spin) {
    S.TypedRun = Spin && Spin->Typing() ? Spin->TypingRun() : 0;
  }

  // False when nothing applied (updating, refused, no target). Typed: Merge folds a later key
  // of a typed number, also into the command of a setter that records.
  bool Apply(int Index, double ControlValue, bool Merge, bool Typed = false) {
    if (Updating()) return false;
    TBindingRow<T> &Row = Rows[size_t(Index)].Row;
    double V = ControlValue;
    if (Row.Filter) {
      // Filter works in the control's scale and may adjust V or refuse it. An adjusted value is
      // shown at once, so the control matches what is written.
      const double Before = V;
      if (!Row.Filter(V)) {
        // A refused value leaves the control showing the property.
        const std::vector<T *> List = Targets(Row);
        if (!List.empty() && Row.Get && dynamic_cast<TsDecimalSpinEdit *>(Row.Control))
          Show(Row, Position(Row, Row.Get(*List[0])));
        return false;
      }
      if (V != Before) Show(Row, V);
    }
    const double Value = Row.ToValue ? Row.ToValue(V) : V;
    const std::vector<T *> List = Targets(Row);
    // Leaving before BeginChange keeps it paired with EndChange, and keeps Remember from storing a
    // value no target took.
    if (List.empty()) return false;
    // Recording the whole effect for a value it already has would leave an empty undo step
    // (an edit reports its value again on Enter).
    if (Row.Undo == TBindUndo::buEffectState && !Merge && Row.Get &&
        std::all_of(List.begin(), List.end(), [&Row, Value](T *Target) { return Row.Get(*Target) == Value; }))
      return false;
    if (Row.Remember) Row.Remember(Value);
    if (Context.BeginChange) Context.BeginChange();
    // Runs when the function is left, so AfterApply below still happens inside the change.
    const TFinally End([this] {
      if (Context.EndChange) Context.EndChange();
    });
    for (T *Target : List) {
      // A state row records before its setter runs, so the old value can be restored; with Merge
      // it records nothing and the step already open covers the change. A drag over 10, 11 and 12
      // thus records once, before 10 is set. A buSetter row folds typed changes only.
      switch (Row.Undo) {
      case TBindUndo::buMerge:
        if (Merge) MergeTarget(*Target);
        break;
      case TBindUndo::buEffectState:
      case TBindUndo::buShapeState:
        if (!Merge) RecordTargetState(*Target, Row.StateName);
        break;
      case TBindUndo::buSetter:
        if (Merge && Typed) MergeTarget(*Target);
        break;
      }
      Row.Set(*Target, Value);
    }
    if (Context.AfterApply) Context.AfterApply(Index);
    return true;
  }

  // A slider moved: by the user's drag, a key, a click on the groove or the partner edit.
  void SliderMoved(int Index, QAbstractSlider *Slider, int Position) {
    TRowState &S = Rows[size_t(Index)];
    if (Updating()) return;
    ShowEdit(S, S.Row.ToValue ? S.Row.ToValue(Position) : Position);
    if (Slider->isSliderDown()) {
      // The partner edit already follows the drag, but the property waits for SliderReleased.
      if (S.Row.Trigger == TBindTrigger::btRelease) return;
      const bool Merge = !S.First;
      S.First = false;
      Apply(Index, Position, Merge);
    } else if (S.Syncing)
      S.SyncApplied = Apply(Index, Position, S.SyncMerge, true);
    else
      Apply(Index, Position, false);
  }

  void SliderPressed(int Index) {
    TRowState &S = Rows[size_t(Index)];
    S.Dragging = true;
    // Set anew at each press, so every drag gets an undo step of its own.
    S.First = true;
    if (S.Row.FastPreview && Context.DraftRender) Context.DraftRender(true);
  }

  void SliderReleased(int Index, QAbstractSlider *Slider) {
    TRowState &S = Rows[size_t(Index)];
    if (!S.Dragging) return;
    S.Dragging = false;
    // Draft rendering ends before the last value applies, so a btRelease change isn't made in
    // draft mode.
    if (S.Row.FastPreview && Context.DraftRender) Context.DraftRender(false);
    if (S.Row.Trigger == TBindTrigger::btRelease) Apply(Index, Slider->value(), false);
  }

  void EditChanged(int Index, double EditValue) {
    TRowState &S = Rows[size_t(Index)];
    if (S.Syncing || Updating()) return;
    auto *Slider = dynamic_cast<QAbstractSlider *>(S.Row.Control);
    if (!Slider) return;
    // Goes from the edit's number to the property value and on to the slider position, which is
    // rounded because a slider holds whole numbers.
    const double Value = S.Row.ValueFromEdit ? S.Row.ValueFromEdit(EditValue) : EditValue;
    const int Wanted = int(std::nearbyint(Position(S.Row, Value)));
    {
      S.Syncing = true;
      // Cleared at the end of this block, because ShowEdit below does nothing while Syncing is
      // set. With a range of 0 to 100 and no converters, a typed 150 applies 100 and the edit then
      // shows 100.
      const TFinally Clear([&S] { S.Syncing = false; });
      // Must be set before setValue, which calls SliderMoved before it returns; that applies the
      // value with this flag and leaves its result in SyncApplied.
      S.SyncMerge = TypedMerge(S, S.Row.Edit);
      S.SyncApplied = false;
      const int Before = Slider->value();
      Slider->setValue(Wanted);
      // A slider that didn't move sends no signal, so the value is applied from here. At 50 and
      // without converters, a typed 50.3 rounds to 50 and comes this way.
      if (Slider->value() == Before) S.SyncApplied = Apply(Index, Before, S.SyncMerge, true);
      // Only an applied change opens a run; after a refused first key the next one starts the
      // step.
      if (S.SyncApplied) NoteTyped(S, S.Row.Edit);
    }
    // A value past the slider's ends takes the end it reached, and the edit shows it.
    if (Wanted < Slider->minimum() || Wanted > Slider->maximum())
      ShowEdit(S, S.Row.ToValue ? S.Row.ToValue(Slider->value()) : Slider->value());
  }

  void SpinChanged(int Index, double Value) {
    TRowState &S = Rows[size_t(Index)];
    if (S.Row.Trigger == TBindTrigger::btExit) {
      // A change made while the program updates isn't the user's, so leaving the edit won't apply
      // it.
      S.Pending = !Updating();
      return;
    }
    // Holds back half-typed numbers: typing 125 would otherwise apply 1 and 12 first. Up and Down
    // clear the flag beforehand, so their steps apply at once.
    if (S.Row.Trigger == TBindTrigger::btCommit && TypingGroups[S.Row.TypingGroup]) return;
    auto *Spin = dynamic_cast<TsDecimalSpinEdit *>(S.Row.Control);
    // In a row that applies at once, the keys 1, 2, 5 make three changes: the first opens the undo
    // step, the others belong to the same run and merge into it.
    if (Apply(Index, Value, TypedMerge(S, Spin), true)) NoteTyped(S, Spin);
  }

  // A btExit edit applies its shown value.
  void ApplyShown(int Index, TsDecimalSpinEdit *Spin) {
    Rows[size_t(Index)].Pending = false;
    // An empty edit, as Refill leaves it for differing targets, offers no number; applying one
    // would make them all equal.
    if (!Spin->IsEmpty()) Apply(Index, Spin->value(), false);
  }

  bool eventFilter(QObject *Watched, QEvent *Event) override {
    const int Index = IndexOf(Watched);
    if (Index < 0) return false;
    TRowState &S = Rows[size_t(Index)];
    auto *Spin = dynamic_cast<TsDecimalSpinEdit *>(Watched);
    const bool Exit = S.Row.Trigger == TBindTrigger::btExit;
    if (Spin && Watched == S.Row.Control && (S.Row.Trigger == TBindTrigger::btCommit || Exit)) {
      // The filter sees a key before the spin edit does, so the flag is right by the time that
      // key's valueChanged arrives.
      bool &Typing = TypingGroups[S.Row.TypingGroup];
      if (Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent *>(Event)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
          Typing = false;
          {
            // Parsing the text may emit valueChanged. Typing is already false, so SpinChanged
            // would apply the value in a btCommit row and the call below would apply it again.
            const QSignalBlocker Block(Spin);
            Spin->interpretText();
          }
          if (Exit)
            ApplyShown(Index, Spin);
          else if (!Spin->IsEmpty())
            Apply(Index, Spin->value(), false);
          Spin->EndTyping();
          return true;
        }
        if (Exit && (Key == Qt::Key_Up || Key == Qt::Key_Down)) {
          Typing = false;
          // SpinChanged never applies for a btExit row, so the step is made by hand: 10 with a
          // step of 0.5 becomes 10.5 on Up. The key is then swallowed, or the edit would step once
          // more.
          const double Stepped = Spin->value() + (Key == Qt::Key_Up ? 1 : -1) * Spin->singleStep();
          Spin->EndTyping();
          Spin->SetValueQuietly(Stepped);
          ApplyShown(Index, Spin);
          return true;
        }
        // In a btCommit row the spin edit makes the step itself, and with the flag off SpinChanged
        // lets it through.
        if (Key == Qt::Key_Up || Key == Qt::Key_Down)
          Typing = false;
        else if (IsTypingKey(Key))
          Typing = true;
      } else if (Event->type() == QEvent::FocusOut) {
        // Leaving the edit does not apply typed text, and does not keep waiting for it; a
        // btExit edit applies a value that changed otherwise.
        if (Typing && !Exit) {
          // The edit takes a number beyond its limits as it loses focus; that is typed text too.
          const QSignalBlocker Block(Spin);
          // Parsed now under the blocker, so the edit's own focus handling has no new value to
          // report once Typing is off.
          Spin->interpretText();
        }
        if (Exit && !Typing && S.Pending) ApplyShown(Index, Spin);
        S.Pending = false;
        Typing = false;
      }
    } else if (auto *Slider = dynamic_cast<QAbstractSlider *>(Watched)) {
      // A drag that loses the mouse ends like a release.
      if (Event->type() == QEvent::UngrabMouse && Slider->isSliderDown()) Slider->setSliderDown(false);
    } else if (auto *Knob = dynamic_cast<TmKnob *>(Watched)) {
      // A knob's drag is tracked from its mouse events, in the same flags as a slider's.
      if (Event->type() == QEvent::MouseButtonPress && Knob->AllowUserDrag()) {
        S.Dragging = true;
        S.First = true;
      }
      // A release and a lost grab may both arrive; the first clears Dragging, so the value applies
      // once.
      if ((Event->type() == QEvent::MouseButtonRelease || Event->type() == QEvent::UngrabMouse) && S.Dragging) {
        S.Dragging = false;
        if (S.Row.Trigger == TBindTrigger::btRelease) Apply(Index, Knob->Position(), false);
      }
    }
    return false;
  }

  // Ranges and steps are set before the handlers are attached, so a value they clamp isn't taken
  // for a user's change. Equal Min and Max, negative Decimals or a zero Step keep the control's
  // own setting. Handlers capture the index, not the row, since a later Add may move the vector's
  // elements.
  void Connect(int Index) {
    TBindingRow<T> &Row = Rows[size_t(Index)].Row;
    QWidget *C = Row.Control;
    if (auto *Spin = dynamic_cast<TsDecimalSpinEdit *>(C)) {
      if (Row.Min != Row.Max) Spin->setRange(Row.Min, Row.Max);
      if (Row.Decimals >= 0) Spin->SetDisplayDecimals(Row.Decimals);
      if (Row.Step > 0) Spin->setSingleStep(Row.Step);
      QObject::connect(Spin, &QDoubleSpinBox::valueChanged, this, [this, Index](double V) { SpinChanged(Index, V); });
      Spin->installEventFilter(this);
    } else if (auto *Slider = dynamic_cast<QAbstractSlider *>(C)) {
      if (Row.Min != Row.Max) Slider->setRange(int(Row.Min), int(Row.Max));
      if (Row.Step > 0) Slider->setSingleStep(int(Row.Step));
      QObject::connect(Slider, &QAbstractSlider::valueChanged, this,
                       [this, Index, Slider](int V) { SliderMoved(Index, Slider, V); });
      QObject::connect(Slider, &QAbstractSlider::sliderPressed, this, [this, Index] { SliderPressed(Index); });
      QObject::connect(Slider, &QAbstractSlider::sliderReleased, this,
                       [this, Index, Slider] { SliderReleased(Index, Slider); });
      Slider->installEventFilter(this);
    } else if (auto *Check = dynamic_cast<QAbstractButton *>(C); Check && Check->isCheckable()) {
      QObject::connect(Check, &QAbstractButton::toggled, this,
                       [this, Index](bool On) { Apply(Index, On ? 1 : 0, false); });
    } else if (auto *Combo = dynamic_cast<QComboBox *>(C)) {
      QObject::connect(Combo, &QComboBox::currentIndexChanged, this, [this, Index](int I) {
        if (I >= 0) Apply(Index, I, false);
      });
    } else if (auto *Knob = dynamic_cast<TmKnob *>(C)) {
      if (Row.Min != Row.Max) {
        Knob->SetMin(int(Row.Min));
        Knob->SetMax(int(Row.Max));
      }
      Knob->OnChange = [this, Index](TmKnob *, int Value) {
        TRowState &S = Rows[size_t(Index)];
        if (Updating()) return;
        // The label follows the turn even where the property waits for the release.
        if (S.Row.Label) S.Row.Label->setText(LabelText(S.Row, S.Row.ToValue ? S.Row.ToValue(Value) : Value));
        // A turn by the mouse applies on release, or at once folded into the turn's first
        // change; a position set by the program applies at once.
        if (!S.Dragging) {
          Apply(Index, Value, false);
        } else if (S.Row.Trigger != TBindTrigger::btRelease) {
          const bool Merge = !S.First;
          S.First = false;
          Apply(Index, Value, Merge);
        }
      };
      Knob->installEventFilter(this);
    } else if (auto *Swatch = dynamic_cast<TsColorSelectEx *>(C)) {
      // A 32-bit colour fits a double exactly, so it passes through Apply without loss.
      Swatch->OnChange = [this, Index](TsColorSelectEx *Sender) { Apply(Index, Sender->ColorValue().Value, false); };
    } else if (auto *Panel = dynamic_cast<TsColorPanel *>(C)) {
      Panel->OnChange = [this, Index](TsColorPanel *Sender) { Apply(Index, Sender->Color().Value, false); };
    }
    // The partner edit works only with a slider; for other controls EditChanged returns without
    // applying.
    if (Row.Edit) {
      QObject::connect(Row.Edit, &QDoubleSpinBox::valueChanged, this, [this, Index](double V) { EditChanged(Index, V); });
    }
  }

  // Each row shows its first target's value; with several targets, the first one that differs
  // settles what the row shows for all, so the walk over them ends there.
  void Refill(int Except = -1) {
    const std::vector<T *> All = Context.Targets ? Context.Targets() : std::vector<T *>();
    for (TRowState &S : Rows) {
      // Spares one row, such as the one being worked on; -1 matches none.
      if (&S - Rows.data() == Except) continue;
      TBindingRow<T> &Row = S.Row;
      auto Takes = [&Row](const T *Target) { return Target && (!Row.Accepts || Row.Accepts(*Target)); };
      const auto First = std::find_if(All.begin(), All.end(), Takes);
      // Without an accepted target or a getter the row keeps what it shows.
      if (First == All.end() || !Row.Get) continue;
      // The control now shows the property, so nothing is left to apply when the edit loses focus.
      S.Pending = false;
      // Runs before the getter and converters, so whatever it sets up for this target counts in
      // the lines below.
      if (Row.Prepare) Row.Prepare(Row, **First);
      const double V0 = Row.Get(**First);
      const double P0 = Position(Row, V0);
      Show(Row, P0);
      ShowEdit(S, V0);
      const QString L0 = LabelText(Row, V0);
      if (Row.Label) Row.Label->setText(L0);
      if (Row.Multi == TMultiDisplay::mdFirst) continue;
      auto *Spin = dynamic_cast<TsDecimalSpinEdit *>(Row.Control);
      const bool Empties = Row.Multi == TMultiDisplay::mdEmpty;
      // Emptying needs a spin edit, the other modes a label.
      if (Empties ? !Spin : !Row.Label) continue;
      for (auto It = First + 1; It != All.end(); ++It) {
        if (!Takes(*It)) continue;
        const double Vi = Row.Get(**It);
        if (Empties) {
          // Compared as displayed: with 2 decimals 1.001 and 1.004 both read 1.00, so the number
          // stays.
          if (RoundTo(Position(Row, Vi), Spin->DisplayDecimals()) == RoundTo(P0, Spin->DisplayDecimals())) continue;
          Spin->Clear();
        } else {
          if (LabelText(Row, Vi) == L0) continue;
          Row.Label->setText(Row.Multi == TMultiDisplay::mdVarious ? QStringLiteral("Various") : QStringLiteral(" "));
        }
        break;
      }
    }
  }
};

template <class T> TPropertyBinding<T>::TPropertyBinding(TContext Context) : FState(std::make_unique<TState>()) {
  FState->Context = std::move(Context);
}

// Defined here because TState must be complete where it is destroyed.
template <class T> TPropertyBinding<T>::~TPropertyBinding() = default;

// Connect looks the row up by index, so it has to follow the push_back. Rows are never removed, so
// a returned index stays valid.
template <class T> int TPropertyBinding<T>::Add(TBindingRow<T> Row) {
  FState->Rows.push_back({std::move(Row)});
  const int Index = int(FState->Rows.size()) - 1;
  FState->Connect(Index);
  return Index;
}

template <class T> int TPropertyBinding<T>::RowCount() const { return int(FState->Rows.size()); }
// Index isn't checked, and a later Add may invalidate the reference.
template <class T> TBindingRow<T> &TPropertyBinding<T>::Row(int Index) { return FState->Rows[size_t(Index)].Row; }
template <class T> int TPropertyBinding<T>::IndexOf(const QObject *Control) const { return FState->IndexOf(Control); }
template <class T> void TPropertyBinding<T>::Refill() { FState->Refill(); }
template <class T> void TPropertyBinding<T>::RefillExcept(int Index) { FState->Refill(Index); }

// Typed stays false on this way in, so Merge has no effect on a buSetter row.
template <class T> void TPropertyBinding<T>::Apply(int Index, double ControlValue, bool Merge) {
  FState->Apply(Index, ControlValue, Merge);
}

// Gives the control's own scale, without ToValue. For a btCommit or btExit row it may be a number
// not yet applied; an unknown kind of control gives 0.
template <class T> double TPropertyBinding<T>::ControlValue(int Index) const {
  QWidget *C = FState->Rows[size_t(Index)].Row.Control;
  if (auto *Spin = dynamic_cast<QDoubleSpinBox *>(C)) return Spin->value();
  if (auto *Slider = dynamic_cast<QAbstractSlider *>(C)) return Slider->value();
  if (auto *Swatch = dynamic_cast<TsColorSelectEx *>(C)) return Swatch->ColorValue().Value;
  if (auto *Check = dynamic_cast<QAbstractButton *>(C)) return Check->isChecked() ? 1 : 0;
  if (auto *Combo = dynamic_cast<QComboBox *>(C)) return Combo->currentIndex();
  if (auto *Knob = dynamic_cast<TmKnob *>(C)) return Knob->Position();
  if (auto *Panel = dynamic_cast<TsColorPanel *>(C)) return Panel->Color().Value;
  return 0;
}

// Uses find, so asking about an unused group doesn't create an entry.
template <class T> bool TPropertyBinding<T>::Typing(int Group) const {
  const auto It = FState->TypingGroups.find(Group);
  return It != FState->TypingGroups.end() && It->second;
}

template <class T> bool TPropertyBinding<T>::Dragging(int Index) const {
  return FState->Rows[size_t(Index)].Dragging;
}

// The members are defined in this source file, so a further target type needs its own line here,
// and its own MergeTarget and RecordTargetState overloads.
template class TPropertyBinding<TdtpShape>;
template class TPropertyBinding<TdtpEffect>;
