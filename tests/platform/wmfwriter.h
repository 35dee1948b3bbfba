#pragma once
// Builds small Windows metafiles for tests.

#include <QByteArray>
#include <cstdint>
#include <vector>

// Builds WMF files as 16-bit words, parameters in the order the file stores them.
class TWmfWriter {
public:
  TWmfWriter &Add(uint16_t Function, const std::vector<uint16_t> &Params) {
    const uint32_t words = uint32_t(3 + Params.size());
    FBody.insert(FBody.end(), {uint16_t(words), uint16_t(words >> 16), Function});
    FBody.insert(FBody.end(), Params.begin(), Params.end());
    return *this;
  }
  static uint16_t Lo(uint32_t V) { return uint16_t(V); }
  static uint16_t Hi(uint32_t V) { return uint16_t(V >> 16); }
  static uint16_t S(int V) { return uint16_t(int16_t(V)); }
  TWmfWriter &Brush(uint32_t Color, uint16_t Style = 0) { return Add(0x02FC, {Style, Lo(Color), Hi(Color), 0}); }
  TWmfWriter &NullPen() { return Add(0x02FA, {5, 0, 0, 0, 0}); }
  TWmfWriter &Select(uint16_t Slot) { return Add(0x012D, {Slot}); }
  TWmfWriter &Delete(uint16_t Slot) { return Add(0x01F0, {Slot}); }
  TWmfWriter &Rectangle(int L, int T, int R, int B) { return Add(0x041B, {S(B), S(R), S(T), S(L)}); }
  // A region of one scan holding the rectangles [L, R) x [T, B) given as L, R pairs.
  TWmfWriter &Region(int T, int B, const std::vector<int> &LeftRight) {
    std::vector<uint16_t> p = {0, 6, 0, 0, 0, 1, uint16_t(LeftRight.size() / 2), S(LeftRight.front()), S(T),
                               S(LeftRight.back()), S(B), uint16_t(LeftRight.size()), S(T), S(B)};
    for (int v : LeftRight)
      p.push_back(S(v));
    p.push_back(uint16_t(LeftRight.size()));
    p[4] = uint16_t(p.size() * 2);
    return Add(0x06FF, p);
  }

  // With a placeable header of the box 0, 0 - W, H at the units per inch; without one when
  // Inch is 0.
  QByteArray Finish(int W, int H, uint16_t Inch, uint16_t Objects = 8) const {
    std::vector<uint16_t> out;
    if (Inch) {
      out = {0xCDD7, 0x9AC6, 0, 0, 0, S(W), S(H), Inch, 0, 0};
      uint16_t sum = 0;
      for (uint16_t v : out)
        sum ^= v;
      out.push_back(sum);
    }
    const uint32_t total = uint32_t(9 + FBody.size() + 3);
    for (uint16_t v : {uint16_t(1), uint16_t(9), uint16_t(0x300), Lo(total), Hi(total), Objects, uint16_t(64),
                       uint16_t(0), uint16_t(0)})
      out.push_back(v);
    out.insert(out.end(), FBody.begin(), FBody.end());
    out.insert(out.end(), {3, 0, 0});
    QByteArray b;
    for (uint16_t v : out)
      b.append(char(v)).append(char(v >> 8));
    return b;
  }

private:
  std::vector<uint16_t> FBody;
};
