/*
 * Supplies the Effects menu's entries and carries out a choice on the focused shape.
 * EffectMenuEntries pairs each registered class name with its caption, and
 * SelectEffectForFocusedShape takes such a class name, not the caption, and returns the effect's
 * index on the shape.
 */
#include "app/editing/effectsmenu.h"

#include "effects/coloreffects.h"
#include "engine/document/document.h"
#include "engine/document/documentbracket.h"
#include "engine/shapes/effectshape.h"

#include <utility>

QString EffectMenuCaption(const QString &ClassName, int Index) {
  // By class name: the registry lists more classes than there are names, and hidden ones
  // between them, so a name by position would caption the wrong effect.
  static const std::pair<const char *, const char *> names[] = {
      {"TdtpMaskEffect", "Mask"},
      {"TdtpBrightContrEffect", "Brightness/Contrast"},
      {"TdtpHSLAdjustEffect", "HSL Adjustment"},
      {"TdtpSepiaEffect", "Sepia"},
      {"TdtpShadowEffect", "Shadow"},
      {"TdtpFrameEffect", "Frame"},
      {"TdtpGradientEffect", "Gradient"},
      {"TdtpAlphaToColorEffect", "AlphaToColor"},
      {"TdtpTextureEffect", "Texture"},
      {"TdtpReflectionEffect", "Reflection"},
      {"TdtpBlurEffect", "Blur"},
      {"TdtpWhiteBalanceEffect", "WhiteBalance"},
      {"TdtpNoiseEffect", "Noise"},
      {"TdtpBevelEffect", "Bevel"},
      {"TdtpMotionBlurEffect", "MotionBlur"},
      {"TdtpSharpenEffect", "Sharpen"},
      {"TdtpVignetteEffect", "Vignette"},
      {"TdtpImageBorderEffect", "Image border"},
      {"TdtpAccentEffect", "Accent"},
      {"TdtpPencilEffect", "Pencil"},
  };
  for (const auto &[name, caption] : names)
    if (ClassName == QLatin1String(name)) return QString::fromLatin1(caption);
  // The index keeps captions of unnamed classes apart: one at position 7 becomes "effekt7".
  return QStringLiteral("effekt") + QString::number(Index);
}

QList<TEffectMenuEntry> EffectMenuEntries() {
  QStringList names;
  GetEffectClassNames(&names);
  QList<TEffectMenuEntry> out;
  for (int i = 0; i < names.size(); ++i) out.append({names[i], EffectMenuCaption(names[i], i)});
  return out;
}

int SelectEffectForFocusedShape(TdtpDocument &Document, const QString &ClassName) {
  auto *shape = dynamic_cast<TdtpEffectShape *>(Document.GetFocusedShape());
  if (!shape) return -1;
  // Locals are destroyed in reverse order, so on each return below the update bracket ends before
  // the undo bracket around it.
  TBracket undo([&Document] { Document.BeginUndo(); }, [&Document] { Document.EndUndo(); });
  TBracket update([&Document] { Document.BeginUpdate(); }, [&Document] { Document.EndUpdate(); });
  const TEffectClassInfo &effectClass = FindEffectClass(ClassName);
  // Searching from the end finds the last effect of the class when the shape has several.
  for (int i = shape->EffectCount() - 1; i >= 0; --i)
    if (shape->Effects(i)->ClassName() == ClassName) return i;
  const int count = shape->EffectCount();
  // The CMYK effect has to stay last. With three effects and CMYK at index 2, the new one goes in
  // at 2 and CMYK moves to 3.
  if (count > 0 && dynamic_cast<const TdtpCMYKEffect *>(shape->Effects(count - 1))) {
    shape->InsertEffectByClass(count - 1, &effectClass, true);
    return count - 1;
  }
  shape->AddEffectByClass(&effectClass, true);
  return shape->EffectCount() - 1;
}
