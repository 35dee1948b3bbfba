/*
 * Collects metafile records in a byte buffer and wraps them on demand into a complete file. Each
 * record call appends to the buffer and returns the writer, so calls can be chained in playback
 * order. Finish adds the header and the end record to a copy, so more records can follow and it
 * can be called again.
 */
#pragma once
// Builds small enhanced metafiles for tests, record by record, as little-endian words.

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

class TEmfWriter {
public:
  // The frame in 0.01 mm and the reference device (pixels, millimetres) of the header.
  TEmfWriter(int32_t FrameW, int32_t FrameH, int32_t DevPx, int32_t DevMm, uint16_t Handles = 8)
      : FFrameW(FrameW), FFrameH(FrameH), FDevPx(DevPx), FDevMm(DevMm), FHandles(Handles) {}

  // A record of the given type whose parameters are the words given (size = 8 + 4 n).
  TEmfWriter &Add(uint32_t Type, std::initializer_list<uint32_t> Words) {
    // The explicit vector selects the other overload; passing the list on would call this one
    // again.
    return Add(Type, std::vector<uint32_t>(Words));
  }
  TEmfWriter &Add(uint32_t Type, const std::vector<uint32_t> &Words) {
    Put(Type);
    Put(uint32_t(8 + 4 * Words.size()));
    for (uint32_t w : Words)
      Put(w);
    ++FCount;
    return *this;
  }
  static uint32_t F(float V) {
    uint32_t u;
    std::memcpy(&u, &V, 4);
    return u;
  }
  // Common records.
  TEmfWriter &Rectangle(int32_t L, int32_t T, int32_t R, int32_t B) { return Add(43, {W(L), W(T), W(R), W(B)}); }
  TEmfWriter &Ellipse(int32_t L, int32_t T, int32_t R, int32_t B) { return Add(42, {W(L), W(T), W(R), W(B)}); }
  TEmfWriter &Pen(uint32_t Index, uint32_t Style, int32_t Width, uint32_t Color) {
    return Add(38, {Index, Style, W(Width), 0, Color});
  }
  TEmfWriter &Brush(uint32_t Index, uint32_t Style, uint32_t Color, uint32_t Hatch = 0) {
    return Add(39, {Index, Style, Color, Hatch});
  }
  TEmfWriter &Select(uint32_t Index) { return Add(37, {Index}); }
  TEmfWriter &MoveTo(int32_t X, int32_t Y) { return Add(27, {W(X), W(Y)}); }
  TEmfWriter &LineTo(int32_t X, int32_t Y) { return Add(54, {W(X), W(Y)}); }
  TEmfWriter &Polygon(const std::vector<int32_t> &XY) {
    // Four zero words fill the bounds, then comes the point count: six values make 3 points. XY
    // holds x and y in turn, so its length must be even.
    std::vector<uint32_t> w = {0, 0, 0, 0, uint32_t(XY.size() / 2)};
    for (int32_t v : XY)
      w.push_back(W(v));
    return Add(3, w);
  }

  QByteArray Finish() const {
    QByteArray out;
    // Header, body and end record: with a single Rectangle of 24 bytes the total is 132.
    const uint32_t total = 88 + uint32_t(FBody.size()) + 20;
    auto put = [&out](uint32_t v) {
      for (int i = 0; i < 4; ++i)
        out.append(char(v >> (8 * i)));
    };
    put(1);
    put(88);
    // The frame in device pixels: a width of 2540 on a device of 1000 pixels and 254 mm gives 100.
    // The product is taken in 64 bits against overflow, and FDevMm must not be zero.
    for (int32_t v : {0, 0, int32_t(int64_t(FFrameW) * FDevPx / (int64_t(FDevMm) * 100)),
                      int32_t(int64_t(FFrameH) * FDevPx / (int64_t(FDevMm) * 100))})
      put(W(v));
    for (int32_t v : {0, 0, FFrameW, FFrameH})
      put(W(v));
    put(0x464D4520);
    put(0x10000);
    put(total);
    // FCount holds body records only; the two added are the header and the end record.
    put(uint32_t(FCount + 2));
    put(uint32_t(FHandles)); // handles and the reserved half word
    put(0);
    put(0);
    put(0);
    for (int32_t v : {FDevPx, FDevPx, FDevMm, FDevMm})
      put(W(v));
    out.append(FBody);
    // The end record repeats its size as the last word.
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u})
      put(v);
    return out;
  }
  static uint32_t W(int32_t V) { return uint32_t(V); }

private:
  void Put(uint32_t V) {
    for (int i = 0; i < 4; ++i)
      FBody.append(char(V >> (8 * i)));
  }
  int32_t FFrameW, FFrameH, FDevPx, FDevMm;
  uint16_t FHandles;
  QByteArray FBody;
  int FCount = 0;
};
