#pragma once
// A device whose whole content may lie in one block of memory: readers that want a file in
// memory at once read it there instead of copying it.

#include <QtGlobal>

class TContiguousContent {
public:
  virtual ~TContiguousContent() = default;
  // The content and its size while it lies in one block; nullptr otherwise.
  virtual const char *ContiguousBytes(qint64 &Size) const = 0;
};
