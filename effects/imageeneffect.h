#pragma once
// The picture operation effect: a list of colour and distortion operations chosen in the
// picture panel's colour-adjust dialog, replayed on the shape's bitmap at every rendering,
// and the picture filters those operations run.

#include "engine/pictures/resource.h"
#include "engine/shapes/effect.h"

#include <QString>
#include <cstdint>
#include <memory>

class TIEBitmap;

struct TIERGB {
  uint8_t R = 0, G = 0, B = 0;
};

// The operations a replayed line calls, each with the parameters of its line in order. The
// base runs the picture filters below; tests replace it to see the parameters.
class TImageEnOperations {
public:
  virtual ~TImageEnOperations() = default;
  virtual void Contrast(TIEBitmap &Picture, double Contrast);
  virtual void IntensityRGBall(TIEBitmap &Picture, int Red, int Green, int Blue);
  virtual void HSVvar(TIEBitmap &Picture, int Hue, int Saturation, int Value);
  virtual void HSLvar(TIEBitmap &Picture, int Hue, int Saturation, int Lightness);
  virtual void ApplyFilter(TIEBitmap &Picture, const int (&Kernel)[9], int Divisor);
  virtual void Threshold(TIEBitmap &Picture, TIERGB DownLimit, TIERGB UpLimit, TIERGB DownValue, TIERGB UpValue);
  virtual void HistEqualize(TIEBitmap &Picture, TIERGB Low, TIERGB High);
  virtual void AutoEqualize(TIEBitmap &Picture);
  virtual void BumpMapping(TIEBitmap &Picture, int X, int Y, int Width, int Height, int Depth, TIERGB Light);
  virtual void Lens(TIEBitmap &Picture, int X, int Y, int Width, int Height, double Refraction);
  virtual void Wave(TIEBitmap &Picture, int Amplitude, int WaveLength, int Phase, bool Reflective);
  virtual void GammaCorrection(TIEBitmap &Picture, double Gamma, bool Red, bool Green, bool Blue);
  virtual void Sharpen(TIEBitmap &Picture, int Intensity, int Neighbourhood);
};

// Field N (1-based) of Line split at Separator (a missing trailing separator supplied
// first); empty when the line has fewer fields.
QString GetListField(QChar Separator, const QString &Line, int N);
// Runs every line of List but the last (lines split at CR, LF or CR LF; a final line break
// ends the last line) through Operations. A line that fails (a field that is no number, a
// missing field) is skipped. Lines of unknown names are ignored.
void ReplayOperationList(TIEBitmap &Picture, const QString &List, TImageEnOperations &Operations);

class TdtpImageEnEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpImageEnEffect)
public:
  // "brak" and an empty parameter block; category "Hidden", order 100.
  TdtpImageEnEffect();
  ~TdtpImageEnEffect() override;

  const QString &ImageEnEffect() const { return FImageEnEffect; }
  // Records "ImageEnEffect" and runs Update for a changed text.
  void SetImageEnEffect(const QString &Value);
  // The colour-adjust dialog's parameter block, owned; read and written by the picture panel.
  TdtpResource &DialogParams() { return *FDialogParams; }

  // The resource belongs to the shape's document.
  void SetShape(TdtpEffectShape *Shape) override;
  void SetPropertyByName(const QString &Name, const QString &Value) override;
  // ReplayOperationList over a copy of the bitmap in the picture library's form.
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // "ImageEnEffect" (empty when missing), then the resource under "DialogParams".
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

private:
  QString FImageEnEffect;
  std::unique_ptr<TdtpResource> FDialogParams;
};

// Registers TdtpImageEnEffect (hidden, "none", 100).
void RegisterImageEnEffects();
