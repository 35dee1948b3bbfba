#pragma once
// The setter rule of the effect classes, in one place: nothing for an unchanged value;
// otherwise Invalidate first where the setter changes the rendering's extent, record the old
// value as text under the property's name (recording setters only), store the value, write
// the class's last-used cell (where the property has one) and Update.

#include "engine/shapes/effect.h"
#include "engine/shapes/shapevalues.h"
#include "platform/gfx/types.h"

#include <QString>
#include <cstdint>
#include <type_traits>

enum class TRepaint { None, Before };

// An old value as undo text: integers and colours in decimal, floats in the current number
// format, Booleans as Boolean text, texts as they are; SetPropertyByName reads them back.
inline QString UndoText(int32_t Value) { return QString::number(Value); }
inline QString UndoText(float Value) { return FloatToText(Value); }
inline QString UndoText(bool Value) { return BoolToText(Value); }
inline QString UndoText(TColor Value) { return QString::number(int32_t(Value.Value)); }
inline QString UndoText(const QString &Value) { return Value; }

// A setter that records no undo. Cell points at the last-used cell, or is nullptr.
template <class T, class TCell>
void SetStored(TdtpEffect &Effect, T &Field, std::type_identity_t<T> Value, TCell Cell,
               TRepaint Repaint = TRepaint::None) {
  if (Value == Field) return;
  if (Repaint == TRepaint::Before) Effect.Invalidate();
  Field = Value;
  if constexpr (!std::is_null_pointer_v<TCell>) *Cell = Value;
  Effect.Update();
}

// A setter that records the old value under Name for undo. Cell as above.
template <class T, class TCell>
void SetRecorded(TdtpEffect &Effect, const QString &Name, T &Field, std::type_identity_t<T> Value, TCell Cell,
                 TRepaint Repaint = TRepaint::None) {
  if (Value == Field) return;
  if (Repaint == TRepaint::Before) Effect.Invalidate();
  Effect.RecordPropertyChange(Name, UndoText(Field));
  Field = Value;
  if constexpr (!std::is_null_pointer_v<TCell>) *Cell = Value;
  Effect.Update();
}
