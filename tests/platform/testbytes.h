#pragma once
// Bytes of hand-made test files: little- and big-endian words and raw runs appended in order.

#include <QByteArray>

#include <cstdint>

struct TBytes {
  QByteArray B;
  TBytes &Le(uint64_t V, int N) {
    for (int I = 0; I < N; ++I)
      B.append(char(V >> (8 * I)));
    return *this;
  }
  TBytes &Be(uint64_t V, int N) {
    for (int I = N - 1; I >= 0; --I)
      B.append(char(V >> (8 * I)));
    return *this;
  }
  TBytes &Raw(const QByteArray &A) {
    B.append(A);
    return *this;
  }
};
