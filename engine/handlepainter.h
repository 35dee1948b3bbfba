#pragma once
// Lays out and paints the selection handles of one shape. A shape creates its painter on
// first use and owns it.

class TdtpHandlePainter {
public:
  virtual ~TdtpHandlePainter() = default;
};
