#pragma once
// Drawing a bitmap onto another through a transform. For every destination pixel of the
// mapped source rectangle's bounding box, the inverse transform gives a source position;
// the source is read there bilinearly (optionally n x n times per pixel, averaged) and the
// row is blended over the destination.

#include "engine/pixels/transform.h"
#include "platform/core/exception.h"
#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

#include <cstdint>
#include <memory>
#include <vector>

ORV_DECLARE_EXCEPTION(ESamplerError, Exception);

// Splits Total into Steps nearly equal steps: Values gets Steps + 1 running sums, Values[0] = 0
// and Values[Steps] = Total, the larger steps spread evenly. A negative Total is split by its
// magnitude and the sums negated, so the steps never drift. Steps below 1 gives {0}.
void DistributeFixed(int32_t Total, int Steps, std::vector<int32_t> &Values);
// DistributeFixed's Values[K] on its own: Total x K / Steps rounded toward zero (0 for Steps
// below 1 or K <= 0, Total for K >= Steps).
int32_t DistributedStep(int32_t Total, int Steps, int K);

// Bilinear read of Src at the 24.8 fixed-point position (X, Y) of source space, in which
// pixel (i, j) covers [i, i + 1) x [j, j + 1) and has its centre at (i + 0.5, j + 0.5).
// Positions outside the clip rectangle give the outer colour; within the outer half of the
// first and last row or column the edge pixel itself is read.
TColor32 ReadBilinear(const TBitmap32 &Src, int32_t X, int32_t Y);

class TdtpSampler {
public:
  TdtpSampler() = default;
  virtual ~TdtpSampler() = default;
  TdtpSampler(const TdtpSampler &) = delete;
  TdtpSampler &operator=(const TdtpSampler &) = delete;

  // Not owned.
  void SetDestination(TBitmap32 *Bitmap) { FDestination = Bitmap; }
  TBitmap32 *Destination() const { return FDestination; }
  // Kept for the caller; drawing uses the rectangle passed to Render.
  void SetSourceRect(const TFloatRect &R) { FSourceRect = R; }
  const TFloatRect &SourceRect() const { return FSourceRect; }
  // The forward transform (source to destination), not owned; an inverted copy of it is
  // kept. A transform without an inverse makes the sampler draw nothing.
  void SetTransform(const TdtpGenericTransform *Transform);
  const TdtpGenericTransform *Transform() const { return FTransform; }
  const TdtpGenericTransform *Inverse() const { return FInverse.get(); }

  // Count sampled pixels of destination row Y from column X; valid until the next call.
  virtual const TColor32 *GetRow(int X, int Y, int Count) = 0;
  // Draws the source rectangle Rect (source pixel coordinates) into the destination.
  virtual void Render(const TFloatRect &Rect) = 0;

  struct TSourcePoint {
    double X, Y;
  };

protected:
  // The source position of destination point (X, Y).
  TSourcePoint InverseMap(double X, double Y) const;
  bool CanDraw() const { return FDestination && FInverse && FInvertible; }

  TBitmap32 *FDestination = nullptr;
  TFloatRect FSourceRect;
  const TdtpGenericTransform *FTransform = nullptr;
  std::unique_ptr<TdtpGenericTransform> FInverse;
  const TFloatMatrix *FInverseMatrix = nullptr; // FInverse's matrix when it is a TdtpTransform
  bool FInvertible = false;
};

class TdtpMapSampler : public TdtpSampler {
public:
  static constexpr int BytesPerPixel = 4;

  // Oversampling 2: four samples per pixel.
  TdtpMapSampler();

  // Not owned.
  void SetSource(const TBitmap32 *Bitmap) { FSource = Bitmap; }
  const TBitmap32 *Source() const { return FSource; }
  // N x N samples per pixel, N in 1..6; otherwise raises "Illegal oversampling value" and
  // keeps the previous setting.
  void SetOversampling(int N);
  int Oversampling() const { return FOversampling; }
  int SampleCount() const { return FSampleCount; }

  const TColor32 *GetRow(int X, int Y, int Count) override;
  // Blends the sampled rows over the destination (BlendLine, or BlendLineEx with the source's
  // master alpha below 255). Rows are sampled on the shared row pool.
  void Render(const TFloatRect &Rect) override;

  // How Render works through a row; both routes give the same pixels. rpFast takes the fast
  // row routine for affine rows: an unscaled row at a whole-pixel offset with one sample per
  // pixel blends the source row itself, a translated row (one source pixel per pixel, any
  // fraction and oversampling) interpolates blocks of pixels channel by channel in vectorised
  // loops, a row along one source row or column (scaled along the axes, mirrored or turned by
  // quarter turns) gathers the neighbourhoods of blocks of pixels and interpolates them in
  // vectorised loops, other rows read without per-sample edge checks where every sample lies inside, and
  // a pixel whose samples all fall into one colour takes that colour; runs of one colour are
  // blended at once; an area one pixel wide (a shape's edge in a thin repaint) is sampled down
  // its column. rpReference samples through the row routines below and blends with
  // BlendLine or BlendLineEx.
  enum class TRowPath : uint8_t { rpFast, rpReference };
  void SetRowPath(TRowPath Path) { FRowPath = Path; }
  TRowPath RowPath() const { return FRowPath; }
  // Which 8 x 8 tiles of the source hold one colour; built by Render for the fast rows.
  struct TUniformTiles;

  // The two row routines: Count pixels of row Y from column X into Out. An affine inverse
  // maps only the row's two end points and steps between them in 24.8 fixed point; a row of
  // one pixel, or a non-affine inverse, maps every sample position.
  void SampleRowSingle(int X, int Y, int Count, TColor32 *Out) const;
  void SampleRowMulti(int X, int Y, int Count, TColor32 *Out) const;

private:
  // Fills FixedX/FixedY (Count cells) with the 24.8 source positions of the destination
  // points (X + k + Dx, Y + Dy); Steps, when given, are the row's fixed-point steps.
  void RowPositions(int X, int Y, int Count, double Dx, double Dy, const std::vector<int32_t> *StepsX,
                    const std::vector<int32_t> *StepsY, int32_t *FixedX, int32_t *FixedY) const;
  bool AffineRow(int Count) const { return Count > 1 && FInverse->IsAffine(); }
  // The 24.8 source position of destination point (X + Dx, Y + Dy).
  void FixedPosition(int X, int Y, double Dx, double Dy, int32_t &FixedX, int32_t &FixedY) const;
  // The two ways Render draws row Y from column X, Count pixels.
  void RenderRowReference(int X, int Y, int Count, uint8_t Master) const;
  void RenderRowFast(int X, int Y, int Count, uint8_t Master, const TUniformTiles &Tiles) const;
  // Rows Y0..Y1 of the one column X: the reference's samples without a row's set-up per pixel.
  void RenderColumn(int X, int Y0, int Y1, uint8_t Master) const;

  using TRowProc = void (TdtpMapSampler::*)(int, int, int, TColor32 *) const;
  const TBitmap32 *FSource = nullptr;
  TRowProc FRowProc = nullptr;
  int FOversampling = 0;
  int FSampleCount = 0;
  std::vector<TFloatPoint> FSampleOffsets;
  std::vector<TColor32> FRowBuffer; // grows, never shrinks
  TRowPath FRowPath = TRowPath::rpFast;
};
