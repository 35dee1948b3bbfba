#pragma once
// TPrintColorManagement: colour management for one print run. For its life every shape of
// every page (but the design wizard's overlay "obwdnow") converts its pixels from sRGB to the
// printer's profile: its CMYK effects are set to the plain conversion, and a shape without one
// gets a new one. Its end gives the document back as it was: only the effects it added go, the
// existing ones get their values back, and the document's modified flag is kept.

#include <QByteArray>
#include <QString>

#include <vector>

class TdtpCMYKEffect;
class TdtpDocument;
class TdtpEffectShape;

class TPrintColorManagement {
public:
  TPrintColorManagement(TdtpDocument &Document, const QString &SrgbProfile, const QString &PrinterProfile, int Intent);
  ~TPrintColorManagement();
  TPrintColorManagement(const TPrintColorManagement &) = delete;
  TPrintColorManagement &operator=(const TPrintColorManagement &) = delete;

  // The name of the shape colour management leaves alone.
  static QString OverlayName() { return QStringLiteral("obwdnow"); }

private:
  struct TSaved {
    TdtpEffectShape *Shape;
    TdtpCMYKEffect *Effect;
    bool Added;
    QByteArray Src, Dest, Intent;
    bool BlackComp, Proofing, Enabled;
  };
  void Restore() noexcept;
  TdtpDocument &FDocument;
  std::vector<TSaved> FSaved;
  bool FModified;
};
