#pragma once
// The device picture of a whole page, from an independent statement of the turns: page
// pixel (u, v) of a w x h page goes to orientation 0 (u, v), 1 (v, w-1-u), 2 (w-1-u, h-1-v),
// 3 (h-1-v, u); then the device mirrors.

#include "platform/gfx/types.h"

inline TPoint DeviceOf(int U, int V, int W, int H, int Orientation, bool Lr, bool Tb) {
  TPoint d;
  int dw = W, dh = H;
  switch (Orientation) {
  case 1:
    d = {V, W - 1 - U}, dw = H, dh = W;
    break;
  case 2:
    d = {W - 1 - U, H - 1 - V};
    break;
  case 3:
    d = {H - 1 - V, U}, dw = H, dh = W;
    break;
  default:
    d = {U, V};
    break;
  }
  if (Lr) d.X = dw - 1 - d.X;
  if (Tb) d.Y = dh - 1 - d.Y;
  return d;
}
