/*
 * Keeps the earlier pixels of changed tiles and moves them between an undo and a redo queue. A
 * caller takes a step from NewStep, saves each area into it before painting there, and calls Trim
 * once the step has grown. Undo and Redo are the same swap with the queues exchanged.
 */
#include "platform/imaging/retouchundo.h"

#include <algorithm>
#include <cstring>

// Tile counts round up: a width of 130 gives three columns, the last two pixels wide. The
// initialisers rely on the members' declaration order.
TTileBackup::TTileBackup(int Width, int Height)
    : FWidth(std::max(Width, 0)), FHeight(std::max(Height, 0)), FTilesX((FWidth + TileSize - 1) / TileSize),
      FTilesY((FHeight + TileSize - 1) / TileSize), FTiles(size_t(FTilesX) * size_t(FTilesY)) {}

TRect TTileBackup::TileRect(int TX, int TY) const {
  return TRect{TX * TileSize, TY * TileSize, std::min((TX + 1) * TileSize, FWidth), std::min((TY + 1) * TileSize, FHeight)};
}

void TTileBackup::SaveRect(const TBitmap32 &Picture, const TRect &R) {
  if (Picture.Width() != FWidth || Picture.Height() != FHeight) return;
  const int x0 = std::max(R.Left, 0), y0 = std::max(R.Top, 0);
  const int x1 = std::min(R.Right, FWidth), y1 = std::min(R.Bottom, FHeight);
  if (x0 >= x1 || y0 >= y1) return;
  // Right and bottom are exclusive, hence the minus one: a rectangle ending at 64 does not touch
  // the second tile.
  for (int ty = y0 / TileSize; ty <= (y1 - 1) / TileSize; ++ty)
    for (int tx = x0 / TileSize; tx <= (x1 - 1) / TileSize; ++tx) {
      auto &tile = FTiles[size_t(ty * FTilesX + tx)];
      // A tile already kept holds the pixels from before the step's first change, and copying
      // again would replace them with painted ones.
      if (tile) continue;
      tile = std::make_unique_for_overwrite<TColor32[]>(size_t(TileSize) * TileSize);
      const TRect r = TileRect(tx, ty);
      for (int y = r.Top; y < r.Bottom; ++y)
        std::memcpy(&tile[size_t((y - r.Top) * TileSize)], Picture.ScanLine(y) + r.Left, size_t(r.Width()) * sizeof(TColor32));
      ++FCount;
    }
}

void TTileBackup::SwapWith(TBitmap32 &Picture) {
  if (Picture.Width() != FWidth || Picture.Height() != FHeight) return;
  for (int ty = 0; ty < FTilesY; ++ty)
    for (int tx = 0; tx < FTilesX; ++tx) {
      auto &tile = FTiles[size_t(ty * FTilesX + tx)];
      if (!tile) continue;
      const TRect r = TileRect(tx, ty);
      for (int y = r.Top; y < r.Bottom; ++y)
        std::swap_ranges(Picture.ScanLine(y) + r.Left, Picture.ScanLine(y) + r.Right, &tile[size_t((y - r.Top) * TileSize)]);
    }
}

TRetouchHistory::TRetouchHistory(int MaxSteps, size_t ByteCap) : FMaxSteps(std::max(MaxSteps, 1)), FByteCap(ByteCap) {}

TTileBackup &TRetouchHistory::NewStep(const TBitmap32 &Picture) {
  // Trim must come before the push: it drops an empty newest step, which would destroy the one
  // returned here.
  Trim();
  FRedo.clear();
  FUndo.push_back(std::make_unique<TTileBackup>(Picture.Width(), Picture.Height()));
  return *FUndo.back();
}

size_t TRetouchHistory::Bytes() const {
  size_t n = 0;
  for (const auto &s : FUndo) n += s->Bytes();
  for (const auto &s : FRedo) n += s->Bytes();
  return n;
}

void TRetouchHistory::Trim() {
  if (!FUndo.empty() && FUndo.back()->Empty()) FUndo.pop_back();
  while (int(FUndo.size()) > FMaxSteps) FUndo.pop_front();
  size_t bytes = Bytes();
  // Redo steps go first: they are the least likely to be wanted again.
  while (bytes > FByteCap && !FRedo.empty()) {
    // The front redo step would be redone last, so dropping it leaves the others applicable in
    // order.
    bytes -= FRedo.front()->Bytes();
    FRedo.pop_front();
  }
  // The newest undo step stays even when it alone exceeds the cap.
  while (bytes > FByteCap && FUndo.size() > 1) {
    bytes -= FUndo.front()->Bytes();
    FUndo.pop_front();
  }
}

// Empty steps are discarded on the way, so a successful call uses a step that holds tiles. After
// the swap the step contains the replaced pixels, ready for the opposite direction.
bool TRetouchHistory::Move(std::deque<std::unique_ptr<TTileBackup>> &From, std::deque<std::unique_ptr<TTileBackup>> &To,
                           TBitmap32 &Picture) {
  while (!From.empty() && From.back()->Empty()) From.pop_back();
  if (From.empty()) return false;
  std::unique_ptr<TTileBackup> step = std::move(From.back());
  From.pop_back();
  step->SwapWith(Picture);
  To.push_back(std::move(step));
  return true;
}

bool TRetouchHistory::Undo(TBitmap32 &Picture) { return Move(FUndo, FRedo, Picture); }
bool TRetouchHistory::Redo(TBitmap32 &Picture) { return Move(FRedo, FUndo, Picture); }

void TRetouchHistory::Clear() {
  FUndo.clear();
  FRedo.clear();
}

void TRetouchHistory::SetMaxSteps(int Value) {
  FMaxSteps = std::max(Value, 1);
  Trim();
}
