#pragma once
// The small shared vocabulary of the pixel code: geometry and colour helpers, channel
// copies between bitmaps and byte maps, the worker count of row-parallel routines and the
// threaded transfers between a TIEBitmap and a TBitmap32. All functions are free of state.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/blend.h"
#include "platform/gfx/types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TIEBitmap;

using TArrayOfdtpColor = std::vector<TColor32>;

// Stretch quality settings.
enum class TdtpStretchFilter : uint8_t {
  dtpsfNeARest,
  dtpsfDraft,
  dtpsfLinear,
  dtpsfCosine,
  dtpsfSpline,
  dtpsfLanczos,
  dtpsfMitchell
};

// ---- Geometry --------------------------------------------------------------------------

TPoint MakePoint(int32_t X, int32_t Y);
TFloatPoint MakeFloatPoint(float X, float Y);
// Both coordinates rounded half-to-even; NaN gives 0, huge values saturate.
TPoint RoundFloatPoint(TFloatPoint P);
// Each coordinate times 65536, rounded; saturates instead of overflowing.
TFixedPoint FloatToFixedPoint(float X, float Y);
TFixedPoint FloatPointToFixed(TFloatPoint P);

TFloatRect MakeFloatRect(float Left, float Top, float Right, float Bottom);
TFloatRect RectToFloatRect(const TRect &R);
TRect OffsetIntRect(const TRect &R, int32_t Dx, int32_t Dy);
TFloatRect OffsetFloatRect(const TFloatRect &R, float Dx, float Dy);
// Left - Dx, Top - Dy, Right + Dx, Bottom + Dy.
TFloatRect InflateFloatRect(const TFloatRect &R, float Dx, float Dy);

// Dst = the intersection of R1 and R2. When it has right < left or bottom < top, Dst becomes
// the empty rectangle and the result is false; a zero-width or zero-height intersection
// (rectangles touching along an edge) counts as non-empty.
bool IntersectIntRect(TRect &Dst, const TRect &R1, const TRect &R2);
// The same for float rectangles.
bool IntersectFloatRect(TFloatRect &Dst, const TFloatRect &R1, const TFloatRect &R2);
// Dst = R1 grown to cover R2 when R2 has area. False, with Dst the empty rectangle, when
// the result has no area.
bool UnionIntRect(TRect &Dst, const TRect &R1, const TRect &R2);
// Left <= x < Right and Top <= y < Bottom.
bool PtInFloatRect(const TFloatRect &R, TFloatPoint P);

// dx^2 + dy^2 in 64 bits, so that distant points do not overflow; saturates at the
// largest 64-bit value (only for points near opposite corners of the 32-bit range).
int64_t PointDistanceSq(TPoint A, TPoint B);
// Squared distance from P to the point of segment AB nearest to P, that point rounded to
// integers first.
float PointSegmentDistanceSq(TPoint P, TPoint A, TPoint B);

// Splits Total into Count parts whose sizes differ by at most one, with the larger parts
// evenly spaced (offset i = floor(i x Total / Count)). A negative Total is split by its
// magnitude and the sign applied to every size and offset. Count <= 0 gives empty arrays.
void DistributeEvenly(int32_t Total, int32_t Count, std::vector<int32_t> &Offsets, std::vector<int32_t> &Sizes);

// (A x B) >> 16 from the 64-bit product.
TFixed FixedMul(TFixed A, TFixed B);
// (A x 65536) div B in 64 bits, clamped into the 32-bit range; B = 0 gives the largest
// value of A's sign (0 for A = 0).
TFixed FixedDiv(TFixed A, TFixed B);
// Copies Count 32-bit cells; the ranges may overlap.
void MoveLongwords(const TColor32 *Src, TColor32 *Dst, size_t Count);

// Value clamped into [Low, High].
int32_t ClampInt(int32_t Low, int32_t High, int32_t Value);
// Value rounded half-to-even, then clamped into [Low, High].
int32_t ClampRound(int32_t Low, int32_t High, double Value);
int32_t ClampByte(int32_t Value);
uint8_t ClampToByte(int32_t Value);
// X - M x Int(X / M), Int truncating toward zero (the result has X's sign). M = 0 gives X.
double FloatMod(double X, double M);

// ---- Colours ---------------------------------------------------------------------------

// Opaque ARGB from a Windows colour. A colour with the top bit set is a system colour,
// resolved through the program's fixed table of system colours (index = low byte; an
// unknown index gives black).
TColor32 WinColorToColor32(TColor C);
// Windows colour with the same red, green and blue; alpha dropped.
TColor Color32ToWinColor(TColor32 C);
TColor32 MakeColor32(uint8_t R, uint8_t G, uint8_t B, uint8_t A);
// Replaces the alpha byte: above 255 gives 255; a negative alpha gives alpha 0.
TColor32 SetColorAlpha(TColor32 C, int32_t Alpha);
uint8_t GetColorAlpha(TColor32 C);
uint8_t GetColorBlue(TColor32 C);

// Hue in degrees [0, 360), saturation and value in [0, 1]; greys have hue 0, saturation 0.
void Color32ToHSV(TColor32 C, float &H, float &S, float &V);
// The hue of Color32ToHSV for a colour in Windows order (red in the low byte).
float Color32Hue(TColor C);
// Hue, saturation, lightness each in [0, 1].
void Color32ToHSL(TColor32 C, float &H, float &S, float &L);
// Opaque colour from hue, saturation and lightness in [0, 1].
TColor32 HSLToColor32(float H, float S, float L);

// Per channel, alpha included: (X x W + Y x (255 - W)) / 255.
TColor32 CombineColors(TColor32 X, TColor32 Y, uint8_t W);
// Foreground over background by the blend rule of platform/gfx/blend.h.
TColor32 BlendColors(TColor32 F, TColor32 B);

// Channels are numbered by the byte order of a pixel in memory: 0 blue, 1 green, 2 red,
// 3 alpha. Other numbers do nothing.
// Sizes Map like Bitmap and fills it from one channel.
void ReadChannelToByteMap(TByteMap &Map, const TBitmap32 &Bitmap, int Channel);
// Gives Bitmap the size of Map (new pixels 0) and writes Map into one channel.
void WriteByteMapToChannel(const TByteMap &Map, TBitmap32 &Bitmap, int Channel);

// ---- Workers and transfers -------------------------------------------------------------

// The number of workers of every row-parallel pixel routine: the size of the shared pool
// of platform/core/rowpool.h.
int ProcessorCount();
// Starts the shared pool; called once at program start, before any pixel work.
void InitProcessorCount();

// Sizes Bitmap to Source and copies every pixel with its alpha. A source without an alpha
// channel is given one filled with 255 first. Rows are copied on the shared pool while the
// bitmap is locked and inside an update bracket.
void IEBitmapToBitmap32(TIEBitmap &Source, TBitmap32 &Bitmap);
// Allocates Target as 24-bit RGB of Bitmap's size with an alpha channel and copies colour
// and alpha. Bitmap is locked during the copy.
void Bitmap32ToIEBitmap(TBitmap32 &Bitmap, TIEBitmap &Target);
