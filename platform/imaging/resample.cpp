#include "platform/imaging/resample.h"

#include "platform/core/rowpool.h"
#include "platform/gfx/bitmap32.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace {
// The taps of one target position along one axis: the first source index and the
// normalised weights of the consecutive (clamped) source indices from there.
struct TTaps {
  int First = 0;
  int Count = 0;
  int Offset = 0; // into TAxis::Weights
};

struct TAxis {
  std::vector<TTaps> Taps;
  std::vector<float> Weights;
  std::vector<int> Index; // clamped source index of every weight
};

// The tent filter along one axis: target position D samples the source around
// (D + 0.5) x S - 0.5 with radius max(S, 1), where S is the source/target ratio.
TAxis MakeAxis(int SourceSize, int TargetSize) {
  TAxis A;
  A.Taps.resize(size_t(TargetSize));
  const double S = double(SourceSize) / TargetSize, R = std::max(S, 1.0);
  for (int D = 0; D < TargetSize; ++D) {
    const double C = (D + 0.5) * S - 0.5;
    const int Lo = int(std::floor(C - R)) + 1, Hi = int(std::ceil(C + R)) - 1;
    TTaps &T = A.Taps[size_t(D)];
    T.First = Lo;
    T.Offset = int(A.Weights.size());
    double Sum = 0;
    for (int I = Lo; I <= Hi; ++I)
      Sum += 1 - std::abs(I - C) / R;
    for (int I = Lo; I <= Hi; ++I) {
      A.Weights.push_back(float((1 - std::abs(I - C) / R) / Sum));
      A.Index.push_back(std::clamp(I, 0, SourceSize - 1));
    }
    T.Count = Hi - Lo + 1;
  }
  return A;
}

uint8_t ToByte(double V) { return uint8_t(std::clamp(std::lround(V), 0L, 255L)); }

// Premultiplied channels back to a pixel.
TColor32 Unpremultiply(double A, double R, double G, double B) {
  if (A <= 0) return clTransparent32;
  return TColor32::FromChannels(ToByte(R / A), ToByte(G / A), ToByte(B / A), ToByte(A));
}

// The same for the fast path: the channels are never negative, so adding a half and
// truncating rounds them.
inline uint8_t ToByteFast(float V) { return uint8_t(std::min(V + 0.5f, 255.0f)); }
inline TColor32 UnpremultiplyFast(const float *P) {
  if (P[0] <= 0) return clTransparent32;
  const float Inv = 1.0f / P[0];
  return TColor32::FromChannels(ToByteFast(P[1] * Inv), ToByteFast(P[2] * Inv), ToByteFast(P[3] * Inv),
                                ToByteFast(P[0]));
}

// The horizontal pass of one source row into premultiplied floats (alpha, alpha x red,
// alpha x green, alpha x blue) for every target column.
void FilterRow(const TAxis &X, const TColor32 *In, float *Out) {
  const int Width = int(X.Taps.size());
  for (int D = 0; D < Width; ++D, Out += 4) {
    const TTaps &T = X.Taps[size_t(D)];
    const float *W = X.Weights.data() + T.Offset;
    const int *I = X.Index.data() + T.Offset;
    float A = 0, R = 0, G = 0, B = 0;
    for (int K = 0; K < T.Count; ++K) {
      const TColor32 P = In[I[K]];
      const float WA = W[K] * P.A();
      A += WA, R += WA * P.R(), G += WA * P.G(), B += WA * P.B();
    }
    Out[0] = A, Out[1] = R, Out[2] = G, Out[3] = B;
  }
}

void UnpremultiplyRow(const float *Acc, TColor32 *Out, int Width) {
  for (int D = 0; D < Width; ++D)
    Out[D] = UnpremultiplyFast(Acc + size_t(D) * 4);
}

// Target rows are filtered in bands; each band filters the source rows it needs
// horizontally into a buffer of its own (small enough to stay in cache), then vertically.
constexpr int BandRows = 16;
} // namespace

void ResampleLinear(const TBitmap32 &Source, TBitmap32 &Target, int Width, int Height) {
  if (Source.Empty() || Width <= 0 || Height <= 0) {
    Target.SetSize(0, 0);
    return;
  }
  const int SW = Source.Width(), SH = Source.Height();
  const TAxis X = MakeAxis(SW, Width), Y = MakeAxis(SH, Height);
  Target.SetSize(Width, Height);
  const size_t RowFloats = size_t(Width) * 4;
  ParallelRows(0, (Height + BandRows - 1) / BandRows, [&](int Band) {
    const int Top = Band * BandRows, Bottom = std::min(Height, Top + BandRows);
    // The clamped source rows this band reads.
    int First = SH, Last = -1;
    for (int Row = Top; Row < Bottom; ++Row) {
      const TTaps &T = Y.Taps[size_t(Row)];
      for (int K = 0; K < T.Count; ++K) {
        First = std::min(First, Y.Index[size_t(T.Offset + K)]);
        Last = std::max(Last, Y.Index[size_t(T.Offset + K)]);
      }
    }
    // Horizontal pass, then the vertical one.
    std::unique_ptr<float[]> Mid(new float[size_t(Last - First + 1) * RowFloats]);
    for (int Row = First; Row <= Last; ++Row)
      FilterRow(X, Source.ScanLine(Row), Mid.get() + size_t(Row - First) * RowFloats);
    std::unique_ptr<float[]> Acc(new float[RowFloats]);
    for (int Row = Top; Row < Bottom; ++Row) {
      const TTaps &T = Y.Taps[size_t(Row)];
      std::fill_n(Acc.get(), RowFloats, 0.0f);
      for (int K = 0; K < T.Count; ++K) {
        const float W = Y.Weights[size_t(T.Offset + K)];
        const float *In = Mid.get() + size_t(Y.Index[size_t(T.Offset + K)] - First) * RowFloats;
        for (size_t I = 0; I < RowFloats; ++I)
          Acc[I] += W * In[I];
      }
      UnpremultiplyRow(Acc.get(), Target.ScanLine(Row), Width);
    }
  });
}

void ResampleLinearReference(const TBitmap32 &Source, TBitmap32 &Target, int Width, int Height) {
  if (Source.Empty() || Width <= 0 || Height <= 0) {
    Target.SetSize(0, 0);
    return;
  }
  const int SW = Source.Width(), SH = Source.Height();
  const double SX = double(SW) / Width, SY = double(SH) / Height;
  const double RX = std::max(SX, 1.0), RY = std::max(SY, 1.0);
  Target.SetSize(Width, Height);
  for (int DY = 0; DY < Height; ++DY)
    for (int DX = 0; DX < Width; ++DX) {
      const double CX = (DX + 0.5) * SX - 0.5, CY = (DY + 0.5) * SY - 0.5;
      double Sum = 0, A = 0, R = 0, G = 0, B = 0;
      for (int J = int(std::floor(CY - RY)) + 1; J < CY + RY; ++J)
        for (int I = int(std::floor(CX - RX)) + 1; I < CX + RX; ++I) {
          const double W = (1 - std::abs(I - CX) / RX) * (1 - std::abs(J - CY) / RY);
          if (W <= 0) continue;
          const TColor32 P = Source.Pixel(std::clamp(I, 0, SW - 1), std::clamp(J, 0, SH - 1));
          Sum += W;
          A += W * P.A(), R += W * P.A() * P.R(), G += W * P.A() * P.G(), B += W * P.A() * P.B();
        }
      Target.Pixel(DX, DY) = Unpremultiply(A / Sum, R / Sum, G / Sum, B / Sum);
    }
}

struct TRowResampler::TState {
  TAxis X, Y;
  TBitmap32 *Target = nullptr;
  std::vector<float> Mid;
  // Accumulators of the open target rows FirstOpen .. FirstOpen + size - 1, and the next
  // tap each still waits for.
  std::deque<std::vector<float>> Open;
  std::deque<int> NextTap;
  int FirstOpen = 0;
  int Row = 0; // source rows added
  int SourceHeight = 0;
};

TRowResampler::TRowResampler(int SourceWidth, int SourceHeight, TBitmap32 &Target, int Width, int Height)
    : FState(std::make_unique<TState>()) {
  TState &S = *FState;
  S.Target = &Target;
  S.SourceHeight = SourceHeight;
  if (SourceWidth <= 0 || SourceHeight <= 0 || Width <= 0 || Height <= 0) {
    Target.SetSize(0, 0);
    S.SourceHeight = 0;
    return;
  }
  S.X = MakeAxis(SourceWidth, Width);
  S.Y = MakeAxis(SourceHeight, Height);
  S.Mid.resize(size_t(Width) * 4);
  Target.SetSize(Width, Height);
}

TRowResampler::~TRowResampler() = default;

void TRowResampler::AddRow(const TColor32 *Row) {
  TState &S = *FState;
  if (S.Row >= S.SourceHeight) return;
  FilterRow(S.X, Row, S.Mid.data());
  AddFiltered();
}

void TRowResampler::RepeatRow() {
  if (FState->Row > 0 && FState->Row < FState->SourceHeight) AddFiltered();
}

void TRowResampler::AddFiltered() {
  TState &S = *FState;
  const int Y = S.Row++;
  const int Height = int(S.Y.Taps.size());
  const size_t RowFloats = S.Mid.size();
  // Open the target rows whose first tap is this row.
  while (S.FirstOpen + int(S.Open.size()) < Height &&
         S.Y.Index[size_t(S.Y.Taps[size_t(S.FirstOpen + int(S.Open.size()))].Offset)] <= Y) {
    S.Open.emplace_back(RowFloats, 0.0f);
    S.NextTap.push_back(0);
  }
  // Each open row adds this source row's taps in the order ResampleLinear adds them, so the
  // sums are the same to the bit.
  for (size_t K = 0; K < S.Open.size(); ++K) {
    const TTaps &T = S.Y.Taps[size_t(S.FirstOpen) + K];
    int &Tap = S.NextTap[K];
    for (; Tap < T.Count && S.Y.Index[size_t(T.Offset + Tap)] == Y; ++Tap) {
      const float W = S.Y.Weights[size_t(T.Offset + Tap)];
      float *Acc = S.Open[K].data();
      for (size_t I = 0; I < RowFloats; ++I)
        Acc[I] += W * S.Mid[I];
    }
  }
  // Write out the rows that have every tap.
  while (!S.Open.empty() && S.NextTap.front() == S.Y.Taps[size_t(S.FirstOpen)].Count) {
    UnpremultiplyRow(S.Open.front().data(), S.Target->ScanLine(S.FirstOpen), int(RowFloats / 4));
    S.Open.pop_front();
    S.NextTap.pop_front();
    ++S.FirstOpen;
  }
}
