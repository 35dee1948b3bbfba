#include "platform/gfx/stroke.h"

#include <algorithm>
#include <cmath>

namespace {
struct TVec {
  double X = 0, Y = 0;
};
inline TVec operator+(TVec A, TVec B) { return {A.X + B.X, A.Y + B.Y}; }
inline TVec operator-(TVec A, TVec B) { return {A.X - B.X, A.Y - B.Y}; }
inline TVec operator*(TVec A, double K) { return {A.X * K, A.Y * K}; }
inline double Dot(TVec A, TVec B) { return A.X * B.X + A.Y * B.Y; }
inline double Cross(TVec A, TVec B) { return A.X * B.Y - A.Y * B.X; }
inline TFloatPoint ToFloat(TVec V) { return TFloatPoint{float(V.X), float(V.Y)}; }

// The points without NaN coordinates and without repeats; a closed line also loses a last
// point equal to its first.
std::vector<TVec> CleanPoints(const TFloatPoint *P, size_t Count, bool Closed) {
  std::vector<TVec> v;
  v.reserve(Count);
  for (size_t i = 0; i < Count; ++i) {
    if (std::isnan(P[i].X) || std::isnan(P[i].Y)) continue;
    TVec p{P[i].X, P[i].Y};
    if (!v.empty() && v.back().X == p.X && v.back().Y == p.Y) continue;
    v.push_back(p);
  }
  if (Closed && v.size() > 1 && v.front().X == v.back().X && v.front().Y == v.back().Y) v.pop_back();
  return v;
}

double SignedArea(const TArrayOfFloatPoint &P) {
  double s = 0;
  for (size_t i = 0, j = P.size() - 1; i < P.size(); j = i++)
    s += double(P[j].X) * P[i].Y - double(P[i].X) * P[j].Y;
  return s * 0.5;
}

// Pieces are stored with negative signed area (the orientation every segment quad has).
void AddPiece(TArrayOfArrayOfFloatPoint &Out, TArrayOfFloatPoint Piece) {
  const double a = SignedArea(Piece);
  if (!(std::fabs(a) > 1e-12)) return;
  if (a > 0) std::reverse(Piece.begin(), Piece.end());
  Out.push_back(std::move(Piece));
}
} // namespace

void AppendPolylineOutline(TArrayOfArrayOfFloatPoint &Out, const TFloatPoint *Points, size_t Count, double Width,
                           bool Closed, double MiterLimit) {
  if (!(Width > 0)) return;
  const std::vector<TVec> p = CleanPoints(Points, Count, Closed);
  const size_t n = p.size();
  if (n < 2) return;
  const double hw = Width / 2;
  const size_t segCount = Closed ? n : n - 1;
  // Unit normals (-dy, dx) of the segments; segment i runs from p[i] to p[(i + 1) % n].
  std::vector<TVec> nrm(segCount);
  std::vector<TVec> dir(segCount);
  for (size_t i = 0; i < segCount; ++i) {
    const TVec d = p[(i + 1) % n] - p[i];
    const double len = std::hypot(d.X, d.Y);
    if (!(len > 0) || !std::isfinite(len)) {
      dir[i] = nrm[i] = TVec{0, 0};
      continue;
    }
    dir[i] = d * (1 / len);
    nrm[i] = TVec{-dir[i].Y, dir[i].X};
  }
  for (size_t i = 0; i < segCount; ++i) {
    const TVec a = p[i], b = p[(i + 1) % n], o = nrm[i] * hw;
    if (o.X == 0 && o.Y == 0) continue;
    AddPiece(Out, {ToFloat(a + o), ToFloat(b + o), ToFloat(b - o), ToFloat(a - o)});
  }
  // Joins: at every inner point, and at every point of a closed line.
  const double rmin = MiterLimit > 0 ? 2.0 / (MiterLimit * MiterLimit) : 2.0;
  const size_t first = Closed ? 0 : 1, last = Closed ? n : n - 1;
  for (size_t v = first; v < last; ++v) {
    const size_t in = (v + segCount - 1) % segCount, out = v % segCount;
    const TVec n1 = nrm[in], n2 = nrm[out];
    const double cross = Cross(dir[in], dir[out]);
    if (cross == 0 && Dot(dir[in], dir[out]) >= 0) continue; // straight on
    // The outer side of the turn is opposite to the side it turns towards.
    const double side = cross > 0 ? -1.0 : 1.0;
    const TVec c = p[v], ea = c + n1 * (side * hw), eb = c + n2 * (side * hw);
    // The mitre tip lies at hw (n1 + n2) / (1 + n1.n2) from the corner: 1 / cos(half the turn)
    // times the half width, which stays within the limit while 1 + n1.n2 >= 2 / limit^2.
    const double r = 1 + Dot(n1, n2);
    if (r >= rmin && r > 0) {
      const TVec tip = c + (n1 + n2) * (side * hw / r);
      AddPiece(Out, {ToFloat(c), ToFloat(ea), ToFloat(tip), ToFloat(eb)});
    } else {
      AddPiece(Out, {ToFloat(c), ToFloat(ea), ToFloat(eb)});
    }
  }
}

TArrayOfArrayOfFloatPoint BuildPolyPolylineOutline(const TArrayOfArrayOfFloatPoint &Lines, double Width, bool Closed,
                                                   double MiterLimit) {
  TArrayOfArrayOfFloatPoint out;
  for (const auto &l : Lines)
    AppendPolylineOutline(out, l.data(), l.size(), Width, Closed, MiterLimit);
  return out;
}

TArrayOfArrayOfFloatPoint BuildDashedLine(const TArrayOfFloatPoint &Line, const std::vector<double> &Pattern,
                                          double Offset, bool Closed) {
  const std::vector<TVec> p = CleanPoints(Line.data(), Line.size(), Closed);
  if (p.size() < 2) return {};
  std::vector<TVec> path = p;
  if (Closed) path.push_back(p.front());
  double length = 0;
  for (size_t i = 0; i + 1 < path.size(); ++i)
    length += std::hypot(path[i + 1].X - path[i].X, path[i + 1].Y - path[i].Y);

  std::vector<double> pat = Pattern;
  if (pat.size() % 2 == 1) pat.insert(pat.end(), Pattern.begin(), Pattern.end());
  double total = 0;
  bool valid = !pat.empty();
  for (double d : pat) {
    if (!(d >= 0) || !std::isfinite(d)) valid = false;
    total += d;
  }
  valid = valid && total > 0 && std::isfinite(total) && std::isfinite(length) &&
          length / total * double(pat.size()) / 2 < double(MaxDashPieces);
  if (!valid) {
    TArrayOfFloatPoint whole;
    for (const TVec &v : path)
      whole.push_back(ToFloat(v));
    return {whole};
  }

  // Where in the pattern the line starts.
  double phase = std::isfinite(Offset) ? std::fmod(Offset, total) : 0;
  if (phase < 0) phase += total;
  size_t idx = 0;
  while (phase >= pat[idx] && phase > 0) {
    phase -= pat[idx];
    idx = (idx + 1) % pat.size();
  }
  double left = pat[idx] - phase; // what remains of the current entry
  bool on = idx % 2 == 0;

  TArrayOfArrayOfFloatPoint out;
  TArrayOfFloatPoint cur;
  auto finish = [&] {
    if (cur.size() >= 2) out.push_back(cur);
    cur.clear();
  };
  if (on) cur.push_back(ToFloat(path[0]));
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const TVec a = path[i], b = path[i + 1];
    const double len = std::hypot(b.X - a.X, b.Y - a.Y);
    double t = 0;
    while (len - t > left) {
      t += left;
      const TFloatPoint q = ToFloat(a + (b - a) * (t / len));
      if (on) {
        if (cur.empty() || !(cur.back() == q)) cur.push_back(q);
        finish();
      }
      idx = (idx + 1) % pat.size();
      left = pat[idx];
      on = idx % 2 == 0;
      if (on) cur.assign(1, q);
    }
    left -= len - t;
    if (on) cur.push_back(ToFloat(b));
  }
  if (on) finish();
  // Around a closed line the pattern is one loop: a dash running over the start point is one
  // piece, so that it is joined there like any other corner.
  if (Closed && out.size() > 1 && out.front().front() == ToFloat(path.front()) &&
      out.back().back() == ToFloat(path.back())) {
    TArrayOfFloatPoint merged = std::move(out.back());
    merged.insert(merged.end(), out.front().begin() + 1, out.front().end());
    out.pop_back();
    out.front() = std::move(merged);
  }
  return out;
}
