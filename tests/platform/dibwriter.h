#pragma once
// Builds packed device-independent bitmaps for tests.

#include <cstdint>
#include <vector>

// A packed bottom-up device-independent bitmap: the information header (Used colours), the
// colour table given as 16-bit words (palette indices; an RGB entry takes two), then the rows
// (Rows[0] is the top one), each padded to 4 bytes. InfoSize counts header and table.
struct TPackedDib {
  std::vector<uint8_t> Bytes;
  uint32_t InfoSize = 0;

  TPackedDib(int W, int H, int Bits, uint32_t Used, const std::vector<uint16_t> &Table,
             const std::vector<std::vector<uint8_t>> &Rows) {
    const uint32_t stride = (uint32_t(W) * uint32_t(Bits) + 31) / 32 * 4;
    for (uint32_t v : {40u, uint32_t(W), uint32_t(H), 1u | uint32_t(Bits) << 16, 0u, stride * uint32_t(H), 0u, 0u,
                       Used, 0u})
      Put(v, 4);
    for (uint16_t v : Table)
      Put(v, 2);
    PutRows(W, Bits, Rows);
  }
  // The same with a core header (12 bytes, 16-bit width and height) and a colour table given
  // as its bytes (3-byte RGB entries, 2-byte palette indices or none).
  static TPackedDib Core(int W, int H, int Bits, const std::vector<uint8_t> &Table,
                         const std::vector<std::vector<uint8_t>> &Rows) {
    TPackedDib d;
    d.Put(12, 4);
    for (uint32_t v : {uint32_t(W), uint32_t(H), 1u, uint32_t(Bits)})
      d.Put(v, 2);
    d.Bytes.insert(d.Bytes.end(), Table.begin(), Table.end());
    d.PutRows(W, Bits, Rows);
    return d;
  }
  // The bytes as little-endian words of 16 bits (a last odd byte padded).
  std::vector<uint16_t> Words16() const {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < Bytes.size(); i += 2)
      out.push_back(uint16_t(Bytes[i] | (i + 1 < Bytes.size() ? Bytes[i + 1] : 0) << 8));
    return out;
  }

private:
  TPackedDib() = default;
  // Ends the header and table, then puts the rows from the bottom up, each padded to 4 bytes.
  void PutRows(int W, int Bits, const std::vector<std::vector<uint8_t>> &Rows) {
    const uint32_t stride = (uint32_t(W) * uint32_t(Bits) + 31) / 32 * 4;
    InfoSize = uint32_t(Bytes.size());
    for (auto row = Rows.rbegin(); row != Rows.rend(); ++row) {
      std::vector<uint8_t> line = *row;
      line.resize(stride, 0);
      Bytes.insert(Bytes.end(), line.begin(), line.end());
    }
  }
  void Put(uint32_t V, int N) {
    for (int i = 0; i < N; ++i)
      Bytes.push_back(uint8_t(V >> (8 * i)));
  }
};
