// Page output arithmetic: fitting, band planning, band placement and band turns.

#include "engine/document/pageoutput.h"

#include "engine/document/page.h"
#include "engine/pixels/gr32helpers.h"
#include "platform/core/numeric.h"
#include "platform/gfx/resample.h"
#include "platform/print/outputcanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>

TPagePlacement PlacePage(const TRect &Rect, float W, float H, float R, int Orientation) {
  TPagePlacement p;
  const bool turned = Orientation == 1 || Orientation == 3;
  // The rectangle the page is fitted into: Rect itself, or Rect turned.
  const int64_t rw = turned ? Rect.Height() : Rect.Width();
  const int64_t rh = turned ? Rect.Width() : Rect.Height();
  if (!(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H) || rw <= 0 || rh <= 0) return p;
  const double s = std::min(double(rw) / W, double(rh) / H);
  double r = R == 0 ? s : double(R);
  if (!(r > 0) || !std::isfinite(r)) return p;
  int32_t w = Round(s * W), h = Round(s * H);
  const int32_t sw = Round(r * W), sh = Round(r * H);
  // A source within a pixel of the fitted size that still fits the rectangle gives the target
  // its size, so that the page is copied pixel for pixel instead of rescaled by one row or
  // column (an A4 page at 300 dpi on a 2480 x 3508 rectangle).
  if (std::abs(sw - w) <= 1 && std::abs(sh - h) <= 1 && sw > 0 && sh > 0 && sw <= rw && sh <= rh) w = sw, h = sh;
  // Centring offsets in device terms: for a turned page the output is h wide and w high.
  int32_t left, top;
  if (turned) {
    left = Rect.Left + int32_t((int64_t(Rect.Width()) - h) / 2);
    top = Rect.Top + int32_t((int64_t(Rect.Height()) - w) / 2);
  } else {
    left = Rect.Left + int32_t((rw - w) / 2);
    top = Rect.Top + int32_t((rh - h) / 2);
  }
  p.Scale = s;
  p.Dpm = float(r);
  p.Target = TRect{left, top, left + w, top + h};
  p.Source = TRect{0, 0, sw, sh};
  p.Valid = w > 0 && h > 0 && !p.Source.IsEmpty();
  return p;
}

namespace {

void Split(const TRect &T, const TRect &S, double A, double B, int64_t Budget, std::vector<TPageBand> &Out) {
  if (S.IsEmpty()) return;
  const int64_t area = int64_t(S.Width()) * S.Height();
  if (area <= Budget || (S.Width() <= 1 && S.Height() <= 1)) {
    Out.push_back(TPageBand{T, S, float(A)});
    return;
  }
  const double m = (A + B) / 2;
  TRect t1 = T, t2 = T, s1 = S, s2 = S;
  if (S.Width() > S.Height()) {
    s1.Right = s2.Left = S.Left + S.Width() / 2;
    t1.Right = t2.Left = T.Left + T.Width() / 2;
  } else {
    s1.Bottom = s2.Top = S.Top + S.Height() / 2;
    t1.Bottom = t2.Top = T.Top + T.Height() / 2;
  }
  Split(t1, s1, m, B, Budget, Out);
  Split(t2, s2, A, m, Budget, Out);
}

} // namespace

std::vector<TPageBand> PlanBands(const TRect &Target, const TRect &Source, int64_t Budget) {
  std::vector<TPageBand> bands;
  Split(Target, Source, 1.0, 0.0, std::max<int64_t>(Budget, 1), bands);
  return bands;
}

TRect BandDeviceRect(const TRect &P, const TRect &T, int Orientation, bool MirrorLeftRight, bool MirrorTopBottom) {
  // In the page frame a turned page's device mirrors act on the other axis.
  if (Orientation == 1 || Orientation == 3) std::swap(MirrorLeftRight, MirrorTopBottom);
  TRect t = T;
  if (MirrorLeftRight) {
    t.Left = P.Right + P.Left - T.Right;
    t.Right = P.Right + P.Left - T.Left;
  }
  if (MirrorTopBottom) {
    t.Top = P.Bottom + P.Top - T.Bottom;
    t.Bottom = P.Bottom + P.Top - T.Top;
  }
  const int32_t bw = t.Width(), bh = t.Height();
  int32_t x, y, w, h;
  switch (Orientation) {
  case 1:
    x = P.Left + t.Top - P.Top, y = P.Top + P.Right - t.Left - bw, w = bh, h = bw;
    break;
  case 2:
    x = P.Left + P.Right - t.Left - bw, y = P.Top + P.Bottom - t.Top - bh, w = bw, h = bh;
    break;
  case 3:
    x = P.Left + P.Bottom - t.Top - bh, y = P.Top + t.Left - P.Left, w = bh, h = bw;
    break;
  default:
    x = t.Left, y = t.Top, w = bw, h = bh;
    break;
  }
  return TRect{x, y, x + w, y + h};
}

void OrientBandBitmap(TBitmap32 &Bitmap, int Orientation, bool MirrorLeftRight, bool MirrorTopBottom,
                      TBitmap32 *Turned) {
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (Orientation == 1 || Orientation == 3) {
    TBitmap32 own;
    TBitmap32 &turned = Turned ? *Turned : own;
    // Every pixel is written below.
    turned.SetSizeUninitialised(h, w);
    for (int y = 0; y < h; ++y) {
      const TColor32 *src = Bitmap.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        // Counter-clockwise (x, y) -> (y, w - 1 - x); clockwise (x, y) -> (h - 1 - y, x).
        if (Orientation == 1)
          turned.Pixel(y, w - 1 - x) = src[x];
        else
          turned.Pixel(h - 1 - y, x) = src[x];
      }
    }
    std::swap(Bitmap, turned);
  } else if (Orientation == 2) {
    std::reverse(Bitmap.Bits(), Bitmap.Bits() + Bitmap.CellCount());
  }
  const int ow = Bitmap.Width(), oh = Bitmap.Height();
  if (MirrorLeftRight)
    for (int y = 0; y < oh; ++y)
      std::reverse(Bitmap.ScanLine(y), Bitmap.ScanLine(y) + ow);
  if (MirrorTopBottom)
    for (int y = 0; y < oh / 2; ++y)
      std::swap_ranges(Bitmap.ScanLine(y), Bitmap.ScanLine(y) + ow, Bitmap.ScanLine(oh - 1 - y));
}

// ---------------------------------------------------------------------------------------
// TdtpPage output

namespace {

TColor32 Transparent(TColor C) { return SetColorAlpha(WinColorToColor32(C), 0); }

// Holds the document in its printing state.
class TPrintingBracket {
public:
  explicit TPrintingBracket(TdtpPageDocument &D) : FDocument(D) { FDocument.BeginPrinting(); }
  ~TPrintingBracket() noexcept(false) {
    // An exception already on its way wins over an unbalanced bracket.
    if (std::uncaught_exceptions() > FExceptions) try {
        FDocument.EndPrinting();
      } catch (...) {
      }
    else
      FDocument.EndPrinting();
  }

private:
  TdtpPageDocument &FDocument;
  int FExceptions = std::uncaught_exceptions();
};

} // namespace

TDeviceContext TdtpPage::OutputContext(float Dpm, float TargetDpm, bool ExactDpm) const {
  TDeviceContext dc;
  dc.DeviceType = TDeviceType::dtPrinter;
  dc.BackColor = Transparent(GetPageColor());
  dc.Dpm = Dpm;
  dc.TargetDpm = TargetDpm;
  dc.RenderQuality = PageDocument()->Quality();
  dc.DropCaches = false;
  dc.ExactDpm = ExactDpm;
  return dc;
}

void TdtpPage::OutputBands(TOutputCanvas &Canvas, const TRect &Rect, float R, int Orientation, bool MirrorLeftRight,
                           bool MirrorTopBottom, bool ExactDpm, bool Printer) {
  TdtpPageDocument *d = PageDocument();
  SetDocAngle(0);
  const TPagePlacement place = PlacePage(Rect, FDocWidth, FDocHeight, R, Orientation);
  if (!place.Valid) return;
  TDeviceContext dc = OutputContext(place.Dpm, place.Dpm, ExactDpm);
  const int64_t budget =
      Printer ? PrinterBandBudget : int64_t(std::min(place.Scale * place.Scale * DeviceBandAreaMm2, 9.0e18));
  const int count = d->LastProgressCount(), total = d->LastProgressTotal();
  for (const TPageBand &band : PlanBands(place.Target, place.Source, budget)) {
    if (!Printer || Canvas.Printing()) {
      if (!FOutputBand) FOutputBand = std::make_unique<TBitmap32>();
      TBitmap32 &bitmap = *FOutputBand;
      bitmap.SetSizeUninitialised(band.Source.Width(), band.Source.Height());
      bitmap.ResetClipRect();
      const TFloatRect mm{band.Source.Left / place.Dpm, band.Source.Top / place.Dpm, band.Source.Right / place.Dpm,
                          band.Source.Bottom / place.Dpm};
      // The paper, painted first, covers what a clear would write.
      if (!PaperCovers(mm, bitmap.Width(), bitmap.Height(), dc)) bitmap.Clear(Transparent(FBHandleEdgeColor));
      RenderTo(bitmap, mm, dc, true);
      if ((Orientation == 1 || Orientation == 3) && !FTurnedBand) FTurnedBand = std::make_unique<TBitmap32>();
      OrientBandBitmap(bitmap, Orientation, MirrorLeftRight, MirrorTopBottom, FTurnedBand.get());
      Canvas.StretchBitmap(BandDeviceRect(place.Target, band.Target, Orientation, MirrorLeftRight, MirrorTopBottom),
                           bitmap);
    }
    if (Printer && total > 0 && FDocument)
      FDocument->DoProgress(TdtpProgressType::ptPrint, count, total, (float(count) - 1 + band.Progress) / float(total));
  }
  // Only the current page keeps its bands, so that an export of many pages holds one set.
  if (d->GetCurrentPage() != this) {
    FOutputBand.reset();
    FTurnedBand.reset();
  }
}

void TdtpPage::FreeCaches() {
  TdtpShape::FreeCaches();
  FOutputBand.reset();
  FTurnedBand.reset();
}

void TdtpPage::RenderToDevice(TOutputCanvas &Canvas, const TRect &Rect, float R, int Orientation, bool MirrorLeftRight,
                              bool MirrorTopBottom, bool ExactDpm) {
  EnsureLoaded();
  TdtpPageDocument *d = PageDocument();
  if (!d) return;
  TPrintingBracket printing(*d);
  OutputBands(Canvas, Rect, R, Orientation, MirrorLeftRight, MirrorTopBottom, ExactDpm, false);
}

void TdtpPage::PaintToPrinterCanvas(TOutputCanvas &Canvas, const TRect &Rect, float R, int Orientation,
                                    bool MirrorLeftRight, bool MirrorTopBottom) {
  EnsureLoaded();
  TdtpPageDocument *d = PageDocument();
  if (!d) return;
  TPrintingBracket printing(*d);
  OutputBands(Canvas, Rect, R, Orientation, MirrorLeftRight, MirrorTopBottom, true, true);
}

void TdtpPage::PaintFitted(TOutputCanvas &Canvas, const TRect &Rect, float R, bool Fit) {
  EnsureLoaded();
  TdtpPageDocument *d = PageDocument();
  if (!d) return;
  TPrintingBracket printing(*d);
  const float full = d->RenderDpm();
  if (!(full > 0) || !(FDocWidth > 0) || !(FDocHeight > 0)) return;
  // The picture's place follows from the full-resolution size, which is never allocated when
  // the picture is smaller.
  const double fw = std::round(double(full) * FDocWidth), fh = std::round(double(full) * FDocHeight);
  if (!(fw >= 1) || !(fh >= 1) || fw > INT32_MAX || fh > INT32_MAX) return;
  TRect picture{Rect.Left, Rect.Top, int(std::min<double>(Rect.Left + fw, INT32_MAX)),
                int(std::min<double>(Rect.Top + fh, INT32_MAX))};
  if (Fit) {
    const double s = std::min(double(Rect.Width()) / fw, double(Rect.Height()) / fh);
    const int pw = Round(s * fw), ph = Round(s * fh);
    const int left = Rect.Left + (Rect.Width() - pw) / 2, top = Rect.Top + (Rect.Height() - ph) / 2;
    picture = TRect{left, top, left + pw, top + ph};
  }
  if (picture.IsEmpty()) return;
  const bool shrinking = double(picture.Width()) * picture.Height() < fw * fh;
  // A smaller picture is rendered at a few times its own resolution and averaged down, its
  // pictures decoded for a few times its resolution (their detail is averaged away); a
  // full-resolution render would only be thrown away.
  const double share = std::max(picture.Width() / fw, picture.Height() / fh);
  const float dpm = shrinking ? float(std::min(1.0, FittedOversampling * share) * full) : full;
  const int bw = std::max(1, Round(double(dpm) * FDocWidth)), bh = std::max(1, Round(double(dpm) * FDocHeight));
  TDeviceContext dc = OutputContext(d->ScreenDpm(), std::min(R, dpm), false);
  dc.ReducedPictures = shrinking;
  dc.PictureDpm = float(std::min(1.0, FittedPictureOversampling * share) * full);
  TBitmap32 bitmap;
  bitmap.SetSizeUninitialised(bw, bh);
  // The paper, painted first, covers what a clear would write.
  const TFloatRect page{0, 0, FDocWidth, FDocHeight};
  if (!PaperCovers(page, bw, bh, dc)) bitmap.Clear(Transparent(FBHandleEdgeColor));
  RenderTo(bitmap, page, dc, true);
  if (shrinking) {
    TBitmap32 small(picture.Width(), picture.Height());
    StretchTransfer(small, small.BoundsRect(), small.BoundsRect(), bitmap, bitmap.BoundsRect(), TResamplerKind::rkDraft,
                    TDrawMode::dmOpaque, TCombineMode::cmBlend, 255);
    Canvas.StretchBitmap(picture, small);
  } else {
    Canvas.StretchBitmap(picture, bitmap);
  }
}
