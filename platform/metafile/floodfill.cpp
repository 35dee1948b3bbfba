/*
 * Fills by runs from a stack of start pixels. The clipping rectangles are first painted into a
 * byte map covering their common box; each run found is widened both ways, cleared from that map
 * and reported, and the rows above and below then supply new starts. The map both enforces the
 * region and stops a pixel from being reported twice.
 */
#include "platform/metafile/floodfill.h"

#include <algorithm>

void FloodSpans(const TBitmap32 &Bitmap, const std::vector<TRect> &Region, int X, int Y, TColor32 Color,
                TFloodKind Kind, const std::function<void(const TFloodSpan &Span)> &Found) {
  const TRect bounds = Bitmap.BoundsRect();
  // Starts inside out, so an empty region leaves the box empty and the test below returns.
  TRect box{bounds.Right, bounds.Bottom, bounds.Left, bounds.Top};
  for (const TRect &r : Region) {
    box.Left = std::min(box.Left, std::max(r.Left, bounds.Left));
    box.Top = std::min(box.Top, std::max(r.Top, bounds.Top));
    box.Right = std::max(box.Right, std::min(r.Right, bounds.Right));
    box.Bottom = std::max(box.Bottom, std::min(r.Bottom, bounds.Bottom));
  }
  if (box.Left >= box.Right || box.Top >= box.Bottom || X < box.Left || X >= box.Right || Y < box.Top ||
      Y >= box.Bottom)
    return;
  const int w = box.Width();
  // Per pixel of the box: 0 outside the region or already filled, 1 open.
  std::vector<uint8_t> open(size_t(w) * size_t(box.Height()), 0);
  for (const TRect &r : Region) {
    const int l = std::max(r.Left, box.Left), t = std::max(r.Top, box.Top), rt = std::min(r.Right, box.Right),
              b = std::min(r.Bottom, box.Bottom);
    for (int y = t; y < b; ++y)
      if (l < rt)
        std::fill_n(open.begin() + ptrdiff_t(size_t(y - box.Top) * size_t(w) + size_t(l - box.Left)), rt - l, 1);
  }
  const uint32_t wanted = Color.ARGB & 0xFFFFFF;
  const bool surface = Kind == TFloodKind::fkSurface;
  auto accepted = [&](int Px, int Py) {
    if (!open[size_t(Py - box.Top) * size_t(w) + size_t(Px - box.Left)]) return false;
    const TColor32 c = Bitmap.Pixel(Px, Py);
    const uint32_t rgb = c.A() == 0 ? 0xFFFFFF : c.ARGB & 0xFFFFFF;
    return (rgb == wanted) == surface;
  };
  struct TStart {
    int X, Y;
  };
  std::vector<TStart> starts{{X, Y}};
  while (!starts.empty()) {
    const TStart s = starts.back();
    starts.pop_back();
    // Two spans can push starts into the same run; the later one finds it already cleared.
    if (!accepted(s.X, s.Y)) continue;
    int l = s.X, r = s.X + 1;
    while (l > box.Left && accepted(l - 1, s.Y))
      --l;
    while (r < box.Right && accepted(r, s.Y))
      ++r;
    // Cleared before Found, which may paint these pixels in a colour that would be accepted again.
    std::fill_n(open.begin() + ptrdiff_t(size_t(s.Y - box.Top) * size_t(w) + size_t(l - box.Left)), r - l, 0);
    Found(TFloodSpan{s.Y, l, r});
    // One start for every run of accepted pixels above and below the span.
    for (int ny : {s.Y - 1, s.Y + 1}) {
      if (ny < box.Top || ny >= box.Bottom) continue;
      // For a span [2, 9) with pixels 3, 4 and 7 accepted, this pushes 3 and 7.
      for (int x = l; x < r; ++x) {
        if (!accepted(x, ny)) continue;
        starts.push_back(TStart{x, ny});
        while (x + 1 < r && accepted(x + 1, ny))
          ++x;
      }
    }
  }
}
