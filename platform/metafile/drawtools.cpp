/*
 * Turns the editable state of a pen or brush into the logical objects that a device context
 * selects, and resolves Windows colour values. A setter that changes something ends in Changed,
 * which drops the cached object and then notifies the owner; Handle builds a new one at the next
 * request. Objects already handed out are not altered, so a device context can keep drawing with
 * an older one.
 */
#include "platform/metafile/drawtools.h"

#include <algorithm>

uint32_t PaletteColorRef(uint32_t ColorRef, const std::vector<uint32_t> *Palette) {
  // Index 9 of the default palette, 0x01000009, gives 0xF0CAA6: red A6, green CA, blue F0.
  if (ColorRef >> 24 != 1) return ColorRef & 0xFFFFFF;
  // The default palette: the 16 colours of the standard set and 4 more, red in the low byte.
  static constexpr uint32_t Default[20] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                           0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                                           0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  const uint32_t index = ColorRef & 0xFFFF;
  if (!Palette) return index < 20 ? Default[index] : 0;
  if (Palette->empty()) return 0;
  return (*Palette)[index < Palette->size() ? index : 0] & 0xFFFFFF;
}

TColor32 ColorRefToColor32(uint32_t ColorRef) {
  return TColor32::FromChannels(uint8_t(ColorRef), uint8_t(ColorRef >> 8), uint8_t(ColorRef >> 16));
}

// ---------------------------------------------------------------------------------------------

void TPen::Changed() {
  // The cached object goes first, so a listener that calls Handle from OnChange gets the new
  // state.
  FHandle.reset();
  if (OnChange) OnChange();
}

void TPen::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TPen::SetMode(int32_t Value) {
  if (Value == FMode) return;
  FMode = Value;
  Changed();
}

void TPen::SetStyle(int32_t Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TPen::SetWidth(int32_t Value) {
  if (Value == FWidth) return;
  FWidth = Value;
  Changed();
}

void TPen::Assign(const TPen &Source) {
  if (&Source == this) return;
  // All four fields are compared up front, so an assignment notifies at most once, and an equal
  // pen keeps its cached object.
  if (FColor == Source.FColor && FMode == Source.FMode && FStyle == Source.FStyle && FWidth == Source.FWidth) return;
  FColor = Source.FColor;
  FMode = Source.FMode;
  FStyle = Source.FStyle;
  FWidth = Source.FWidth;
  Changed();
}

TGdiObjectRef TPen::Handle() const {
  if (!FHandle) {
    auto o = std::make_shared<TGdiObject>();
    o->Kind = TGdiObject::goPen;
    // A style outside the known ones draws solid; a system colour is not resolved here and
    // draws in its low bytes.
    o->Pen.Style = FStyle >= 0 && FStyle <= 6 ? uint32_t(FStyle) : psSolidStyle;
    // A negative width becomes 0, which a logical pen takes as one device pixel.
    o->Pen.Width = std::max(FWidth, 0);
    o->Pen.Color = FColor.Value & 0xFFFFFFu;
    FHandle = std::move(o);
  }
  return FHandle;
}

// ---------------------------------------------------------------------------------------------

void TBrush::Changed() {
  FHandle.reset();
  if (OnChange) OnChange();
}

void TBrush::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TBrush::SetStyle(int32_t Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TBrush::SetBitmap(std::unique_ptr<QImage> Value) {
  // A null image is dropped here, so that Handle need only test the pointer.
  if (Value && Value->isNull()) Value.reset();
  if (!Value && !FBitmap) return;
  FBitmap = std::move(Value);
  Changed();
}

void TBrush::Assign(const TBrush &Source) {
  if (&Source == this) return;
  FColor = Source.FColor;
  FStyle = Source.FStyle;
  FBitmap = Source.FBitmap ? std::make_unique<QImage>(*Source.FBitmap) : nullptr;
  // Pictures are not compared, so assigning an equal brush still notifies and rebuilds the handle.
  Changed();
}

TGdiObjectRef TBrush::Handle() const {
  if (!FHandle) {
    auto o = std::make_shared<TGdiObject>();
    o->Kind = TGdiObject::goBrush;
    o->Brush.Color = FColor.Value & 0xFFFFFFu;
    if (FBitmap) {
      auto pattern = std::make_shared<TBitmap32>();
      pattern->Assign(*FBitmap);
      o->Brush.Style = bsPatternStyle;
      o->Brush.Pattern = std::move(pattern);
    } else if (FStyle == 1) {
      o->Brush.Style = bsNullStyle;
    } else if (FStyle >= 2 && FStyle <= 7) {
      o->Brush.Style = bsHatchedStyle;
      // Styles 2 to 7 map onto hatches 0 to 5: style 4 gives 2, hsFDiagonal.
      o->Brush.Hatch = uint32_t(FStyle - 2);
    } else {
      o->Brush.Style = bsSolidStyle;
    }
    FHandle = std::move(o);
  }
  return FHandle;
}
