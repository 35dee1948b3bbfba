#pragma once
// The colour-adjust dialog of the picture panel: contrast and brightness, HSV, HSL and RGB
// changes of a picture, shown on a preview. "Apply" takes the result over as the new source
// and writes its operation line; OK does the same and writes the line once more, so the
// picture operation effect, which never replays its last line, replays each taken result
// once. The settings are kept as bytes, so the dialog reopens as it was left.

#include "platform/gfx/bitmap32.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>

class QLabel;
class QSpinBox;
class QTabWidget;

class TColorAdjustDialog : public QDialog {
public:
  explicit TColorAdjustDialog(const TBitmap32 &Picture, QWidget *Parent = nullptr);

  // The operation line of the page shown: "Contrast;c;Brightness;b", "HSV;h;s;v",
  // "HSL;h;s;l" or "RGB;r;g;b".
  QString CurrentLine() const;
  // Takes the preview over as the source and writes the current line.
  void ApplyCurrent();
  // The lines written so far, one per line.
  QString Operations() const { return FLines.join(QLatin1Char('\n')); }
  // Every setting and the page shown; RestoreParams ignores bytes it cannot read.
  QByteArray SaveParams() const;
  void RestoreParams(const QByteArray &Params);
  const TBitmap32 &Preview() const { return FPreview; }

  QTabWidget *Pages = nullptr;
  // Contrast, brightness; hue, saturation, value; hue, saturation, lightness; red, green, blue.
  std::array<QSpinBox *, 11> Values{};
  QLabel *PreviewLabel = nullptr;

  void accept() override;

private:
  void UpdatePreview();

  TBitmap32 FSource, FPreview;
  QStringList FLines;
};
