// The crop bitmap: crop rectangle, picture rotation, painting through CropDraw, filing and
// the refit of the crop when the box changes.

#include "engine/photos/cropbitmap.h"

#include "engine/photos/cropservices.h"
#include "engine/pictures/pictureprobe.h"
#include "engine/pictures/resourcethread.h"
#include "engine/pixels/bitmapsettings.h"
#include "engine/shapes/shapedocument.h"
#include "engine/shapes/shapevalues.h"
#include "platform/core/rowpool.h"
#include "platform/gfx/blend.h"
#include "platform/gfx/resample.h"
#include "platform/xml/xmlnode.h"

#include <algorithm>
#include <cmath>
#include <new>

ORV_DEFINE_SHAPE_CLASS(TdtpCropBitmap, TdtpSnapBitmap)

namespace {

const QString kCropLeft = QStringLiteral("CropRectLeft");
const QString kCropTop = QStringLiteral("CropRectTop");
const QString kCropRight = QStringLiteral("CropRectRight");
const QString kCropBottom = QStringLiteral("CropRectBottom");
const QString kImageRotate = QStringLiteral("ImageRotate");
const QString kAdaptAspect = QStringLiteral("AdaptAspectToImage");
const QString kModifiedEditor = QStringLiteral("ModifiedEditor");

int RoundInt(double V) { return int(std::nearbyint(V)); }

// Undo suspended for a scope, resumed on every way out.
class TSuspendUndo {
public:
  explicit TSuspendUndo(TdtpShape &Shape) : FShape(Shape) { FShape.SuspendUndo(); }
  ~TSuspendUndo() { FShape.ResumeUndo(); }
  TSuspendUndo(const TSuspendUndo &) = delete;
  TSuspendUndo &operator=(const TSuspendUndo &) = delete;

private:
  TdtpShape &FShape;
};

} // namespace

int CropResamplerQuality(bool DraftRender, bool Printing, int PictureWidth, int PictureHeight) {
  if (DraftRender) return 2;
  if (Printing) return 0;
  return int64_t(PictureWidth) * PictureHeight > 499999 ? 2 : 0;
}

namespace {
// Where CropDraw draws: the region of the picture inside Crop and the destination it is
// stretched onto, pulled in where the crop reaches outside the picture. False when nothing
// is drawn.
bool PlaceCrop(TRect Dest, int N, int M, int PictureWidth, int PictureHeight, const TRect &Crop, TRect &Source,
               TRect &Placed) {
  const int pw = PictureWidth, ph = PictureHeight;
  Source = TRect{std::max(Crop.Left, 0), std::max(Crop.Top, 0), std::min(Crop.Right, pw), std::min(Crop.Bottom, ph)};
  if (Source.Right <= Source.Left || Source.Bottom <= Source.Top) return false;
  // The crop is stretched over the box, each way by its own scale: a crop of other
  // proportions than the box pulled in at top and bottom by the horizontal scale would lose
  // rows it shows, or all of them.
  const int cropWidth = Crop.Right - Crop.Left, cropHeight = Crop.Bottom - Crop.Top;
  const double kx = N == 0 || cropWidth == 0 ? 1.0 : double(N) / cropWidth;
  const double ky = M == 0 || cropHeight == 0 ? 1.0 : double(M) / cropHeight;
  // The pull-in is measured from the destination's own edges: the device rectangle of a
  // shape rarely starts at 0.
  if (Crop.Left < 0) Dest.Left += RoundInt(-double(Crop.Left) * kx);
  if (Crop.Right > pw) Dest.Right -= RoundInt((double(Crop.Right) - pw) * kx);
  if (Crop.Top < 0) Dest.Top += RoundInt(-double(Crop.Top) * ky);
  if (Crop.Bottom > ph) Dest.Bottom -= RoundInt((double(Crop.Bottom) - ph) * ky);
  Placed = Dest;
  return Dest.Right > Dest.Left && Dest.Bottom > Dest.Top;
}

// A crop in pixels of one decode in pixels of another, Sx and Sy times its size.
TRect ScaleCrop(const TRect &Crop, double Sx, double Sy) {
  return TRect{RoundInt(Crop.Left * Sx), RoundInt(Crop.Top * Sy), RoundInt(Crop.Right * Sx), RoundInt(Crop.Bottom * Sy)};
}

// Shown pictures larger than this are not kept.
constexpr int64_t MaxShownBytes = int64_t(64) << 20;
} // namespace

void CropDraw(TBitmap32 &Target, TRect Dest, int N, int M, const TBitmap32 &Picture, const TRect &Crop,
              TResamplerKind Kind) {
  TRect source, placed;
  if (!PlaceCrop(Dest, N, M, Picture.Width(), Picture.Height(), Crop, source, placed)) return;
  StretchTransfer(Target, placed, Target.BoundsRect(), Picture, source, Kind, TDrawMode::dmBlend, TCombineMode::cmMerge,
                  255);
}

TdtpCropBitmap::TdtpCropBitmap() {
  Image()->Clear();
  Image()->SetStorage(CropServices().StorageExternal() ? skExternal : skEmbedded);
  SetBHandleEdgeColor(TColor(0xFFFFFF));
  SetForceCached(true);
}

QSize TdtpCropBitmap::PictureSize() {
  TResourceGuard guard(*Image());
  const TBitmap32 *picture = LockedPicture();
  return picture ? QSize(picture->Width(), picture->Height()) : QSize(0, 0);
}

void TdtpCropBitmap::ApplyCropRect(const TRect &Value, bool Screen) {
  if (Value == FCropRect) return;
  const TRect old = FCropRect;
  try {
    BeginUndo();
    try {
      RecordUndoInteger(ckProperty, kCropLeft, old.Left);
      RecordUndoInteger(ckProperty, kCropTop, old.Top);
      RecordUndoInteger(ckProperty, kCropRight, old.Right);
      RecordUndoInteger(ckProperty, kCropBottom, old.Bottom);
    } catch (...) {
      EndUndo();
      throw;
    }
    EndUndo();
    FCropRect = Value;
    if (Screen) InvalidateScreen();
    else InvalidateCaches();
    Changed();
  } catch (const Exception &) {
    // The previous crop stays, so the photo does not vanish.
    FCropRect = old;
    InvalidateCaches();
    Changed();
  } catch (const std::bad_alloc &) {
    FCropRect = old;
    InvalidateCaches();
    Changed();
  }
}

void TdtpCropBitmap::ApplyDecodeRotation() {
  TdtpBitmapResource &image = *Image();
  TResourceGuard guard(image);
  image.DecodeRotation = FImageRotate;
  // The turn applies inside every decode, so a trim and re-decode keep it; a picture decoded
  // with another turn is decoded again.
  if (image.Storage() == skExternal && image.HasDecodedBitmap() && !image.BitmapModified) {
    image.SetState(1);
    InvalidateCaches();
  }
}

void TdtpCropBitmap::SetCropRect(const TRect &Value) { ApplyCropRect(Value, false); }
void TdtpCropBitmap::UpdateCropRect(const TRect &Value) { ApplyCropRect(Value, true); }

void TdtpCropBitmap::SetImageRotate(int32_t Value) {
  if (Value == FImageRotate) return;
  RecordUndoInteger(ckProperty, kImageRotate, FImageRotate);
  FImageRotate = Value;
  ApplyDecodeRotation();
  Changed();
}

void TdtpCropBitmap::ReplacePicture(const QString &File, float PageWidth, float PageHeight, float Dpi, bool KeepBox,
                                    bool Recentre) {
  if (const std::unique_ptr<TdtpBitmapResource> trial = TryPicture(File, PageWidth, PageHeight, Dpi))
    ReplacePicture(*trial, KeepBox, Recentre);
}

void TdtpCropBitmap::ReplacePicture(TdtpResource &Trial, bool KeepBox, bool Recentre) {
  const TFloatRect box = GetDocRect();
  SetStoredCropRect(TRect{-1, -1, -1, -1});
  Image()->LoadFromTrial(Trial);
  if (KeepBox) SetDocRect(box);
  if (!Recentre) return;
  SetCropRect(GetCenteredCropRect());
  StoreAspect();
}

TRect TdtpCropBitmap::GetCenteredCropRect() {
  const QSize p = PictureSize();
  if (p.isEmpty()) return TRect{0, 0, 0, 0};
  const double W = DocWidth(), H = DocHeight();
  const double s = W == 0 || H == 0 ? 1.0 : std::min(p.width() / W, p.height() / H);
  const int w = RoundInt(s * W), h = RoundInt(s * H);
  const int left = (p.width() - w) / 2, top = (p.height() - h) / 2;
  return TRect{left, top, left + w, top + h};
}

int TdtpCropBitmap::GetCropMargin() {
  const QSize p = PictureSize();
  if (p.isEmpty()) return 0;
  const double W = DocWidth(), H = DocHeight();
  const double s = W == 0 || H == 0 ? 1.0 : std::min(p.width() / W, p.height() / H);
  return RoundInt(std::min(s, 11.8110236) * 20);
}

void TdtpCropBitmap::SetPropertyByName(const QString &Name, const QString &Value) {
  TdtpSnapBitmap::SetPropertyByName(Name, Value);
  auto is = [&](const QString &n) { return Name.compare(n, Qt::CaseInsensitive) == 0; };
  if (is(kImageRotate)) {
    SetImageRotate(TextToInt(Value));
    return;
  }
  TRect r = FCropRect;
  if (is(kCropLeft)) r.Left = TextToInt(Value);
  else if (is(kCropTop)) r.Top = TextToInt(Value);
  else if (is(kCropRight)) r.Right = TextToInt(Value);
  else if (is(kCropBottom)) r.Bottom = TextToInt(Value);
  if (r != FCropRect) SetCropRect(r);
}

void TdtpCropBitmap::ImageChanged() {
  TSuspendUndo suspend(*this);
  const QSize p = PictureSize();
  ShowPlaceholder(p.isEmpty());
  if (p.isEmpty()) return;
  SetCropRect(TRect{0, 0, p.width(), p.height()});
  if (FAdaptAspectToImage) TdtpSnapBitmap::ImageChanged();
  else SetCropRect(GetCenteredCropRect());
  if (PreserveAspect()) StoreAspect();
}

void TdtpCropBitmap::Paint(TBitmap32 &Bitmap, TDeviceContext &Device) {
  TResourceGuard guard(*Image());
  // The screen and thumbnails show a decode made for their resolution, the crop (in pixels
  // of the full decode) scaled to it; prints and pictures the full decode.
  const TBitmap32 *picture = nullptr;
  TRect crop = FCropRect;
  if (Device.DeviceType == TDeviceType::dtScreen || Device.ReducedPictures) {
    const QSize full = Image()->FullBitmapSize();
    if (full.isValid() && !full.isEmpty()) picture = LockedViewPicture(ReducedPictureDpm(Device) * 25.4f);
    if (picture && (picture->Width() != full.width() || picture->Height() != full.height())) {
      // A decode turned another way than worked out is not scaled: the full decode serves.
      if ((picture->Width() > picture->Height()) != (full.width() > full.height()) && full.width() != full.height())
        picture = nullptr;
      else
        crop = ScaleCrop(FCropRect, double(picture->Width()) / full.width(), double(picture->Height()) / full.height());
    }
  }
  if (!picture) picture = LockedPicture();
  if (!picture) return;
  const TdtpPageDocument *pages = Document() ? Document()->PageDocument() : nullptr;
  const bool printing = (pages && pages->IsPrinting()) || Device.DeviceType == TDeviceType::dtPrinter;
  // A reduced picture in a render that is averaged down (a thumbnail) is interpolated: a
  // finer filter's detail would be averaged away.
  const int quality = CropResamplerQuality(DraftRender(), printing, picture->Width(), picture->Height());
  SetBitmapResampler(Bitmap, Device.ReducedPictures && quality == 0 ? 1 : quality);
  const TRect d = GetDeviceRect();
  const TRect dest{std::min(d.Left, d.Right), std::min(d.Top, d.Bottom), std::max(d.Left, d.Right),
                   std::max(d.Top, d.Bottom)};
  const int n = RoundInt(double(DocWidth()) * Device.Dpm), m = RoundInt(double(DocHeight()) * Device.Dpm);
  TRect source, placed;
  if (!PlaceCrop(dest, n, m, picture->Width(), picture->Height(), crop, source, placed)) return;
  const TRect bounds = Bitmap.BoundsRect();
  const TRect drawn{std::max(placed.Left, bounds.Left), std::max(placed.Top, bounds.Top),
                    std::min(placed.Right, bounds.Right), std::min(placed.Bottom, bounds.Bottom)};
  if (drawn.IsEmpty()) return;
  // A shrunk crop is kept at the size shown beside the picture, so that the next paint at that
  // size (a new cache, a page drawn again) copies it instead of filtering the whole picture.
  const bool shrinks = int64_t(placed.Width()) * placed.Height() < int64_t(source.Width()) * source.Height();
  if (!shrinks || int64_t(drawn.Width()) * drawn.Height() * 4 > MaxShownBytes) {
    CropDraw(Bitmap, dest, n, m, *picture, crop, Bitmap.Resampler);
    return;
  }
  const TRect rel{drawn.Left - placed.Left, drawn.Top - placed.Top, drawn.Right - placed.Left,
                  drawn.Bottom - placed.Top};
  const TShownPictureKey key{source, TRect{0, 0, placed.Width(), placed.Height()}, rel, int(Bitmap.Resampler)};
  const TResamplerKind kind = Bitmap.Resampler;
  const TBitmap32 *shown = Image()->ShownPicture(key, [&](TBitmap32 &P) {
    P.SetSize(rel.Width(), rel.Height());
    StretchTransfer(P, TRect{-rel.Left, -rel.Top, placed.Width() - rel.Left, placed.Height() - rel.Top},
                    P.BoundsRect(), *picture, source, kind, TDrawMode::dmOpaque, TCombineMode::cmMerge, 255);
  });
  if (!shown) return;
  // Drawn as the stretch would: its pixels merged onto the target.
  ParallelRows(0, drawn.Height(), [&](int y) {
    CombineLine(shown->ScanLine(y), Bitmap.ScanLine(drawn.Top + y) + drawn.Left, drawn.Width(), TDrawMode::dmBlend,
                TCombineMode::cmMerge, 255);
  });
  Bitmap.Changed();
}

bool TdtpCropBitmap::LoadPictureFile(const QString &FileName) {
  // The page the shape lies on gives the size the picture is decoded for.
  const TdtpShape *page = this;
  while (page->Parent()) page = page->Parent();
  const TdtpPageDocument *pages = Document() ? Document()->PageDocument() : nullptr;
  const float renderDpi = (pages ? pages->RenderDpm() : 150.0f / 25.4f) * 25.4f;
  const int divisor = std::clamp(CropServices().PictureQualityDivisor(), 1, 4);
  const bool adapt = FAdaptAspectToImage;
  FAdaptAspectToImage = false;
  try {
    Image()->LoadFromFile(FileName, page == this ? 0 : page->DocWidth(), page == this ? 0 : page->DocHeight(),
                          renderDpi * 2 / float(divisor));
  } catch (...) {
    FAdaptAspectToImage = adapt;
    throw;
  }
  FAdaptAspectToImage = adapt;
  return !PictureSize().isEmpty();
}

void TdtpCropBitmap::StoreDocSize(float Width, float Height) {
  const bool changes = Width != DocWidth() || Height != DocHeight();
  const bool crops = changes && (DocWidth() != 0 || DocHeight() != 0) && TransStyle() != TdtpTransStyleType::tmSkewMode;
  if (crops && GetName() == QLatin1String("BackGr")) SetPreserveAspect(false);
  TdtpSnapBitmap::StoreDocSize(Width, Height);
  if (!crops || GetName() != QLatin1String("Photo")) return;
  if (ActiveHandle != 1 && ActiveHandle != 3 && ActiveHandle != 5 && ActiveHandle != 7) return;
  if (FCropRect.Right <= 0 || FCropRect.Bottom <= 0 || PictureSize().isEmpty()) return;
  SetCropRect(GetCenteredCropRect());
}

void TdtpCropBitmap::SaveToXml(TXmlNode *Node) {
  TdtpSnapBitmap::SaveToXml(Node);
  if (!Node) return;
  Node->WriteInteger(kCropLeft, FCropRect.Left);
  Node->WriteInteger(kCropTop, FCropRect.Top);
  Node->WriteInteger(kCropRight, FCropRect.Right);
  Node->WriteInteger(kCropBottom, FCropRect.Bottom);
  Node->WriteBool(kAdaptAspect, FAdaptAspectToImage);
  Node->WriteBool(kModifiedEditor, FModifiedEditor);
  Node->WriteInteger(kImageRotate, FImageRotate);
}

void TdtpCropBitmap::LoadFromXml(TXmlNode *Node) {
  TdtpSnapBitmap::LoadFromXml(Node);
  if (!Node) return;
  if (Node->NodeByName(u"TempImage") && Document())
    if (TdtpPageDocument *pages = Document()->PageDocument()) pages->ForceRewriteAllPages();
  FCropRect = TRect{Node->ReadInteger(kCropLeft, 0), Node->ReadInteger(kCropTop, 0), Node->ReadInteger(kCropRight, 0),
                    Node->ReadInteger(kCropBottom, 0)};
  FAdaptAspectToImage = Node->ReadBool(kAdaptAspect, false);
  FModifiedEditor = Node->ReadBool(kModifiedEditor, false);
  if (Image()->Storage() == skExternal) {
    FImageRotate = Node->ReadInteger(kImageRotate, 0);
    ApplyDecodeRotation();
  }
  // Whether there is a picture, without decoding it: pages load before their pictures.
  ShowPlaceholder(Image()->IsMissing());
  InvalidateCaches();
}

void RegisterCropBitmapClass() { ShapeRegistryAdd(TdtpCropBitmap::StaticClass()); }
