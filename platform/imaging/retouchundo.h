#pragma once
// Undo steps of the retouch window that keep only what changed: the picture is cut into
// tiles of 64 x 64 pixels, and a step keeps the pixels a tile had before its first change in
// that step. Undoing swaps the kept tiles with the picture's, which turns the step into its
// redo step and back.

#include "platform/gfx/bitmap32.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

class TTileBackup {
public:
  static constexpr int TileSize = 64;

  // A backup of nothing for a picture of Width x Height.
  TTileBackup(int Width, int Height);

  // Keeps every tile of Picture that R touches and that is not kept yet.
  void SaveRect(const TBitmap32 &Picture, const TRect &R);
  void SaveAll(const TBitmap32 &Picture) { SaveRect(Picture, Picture.BoundsRect()); }
  bool Saved(int X, int Y) const { return FTiles[size_t(TileIndex(X, Y))] != nullptr; }
  // The kept pixel at (X, Y); its tile must be kept.
  TColor32 Before(int X, int Y) const {
    const auto &t = FTiles[size_t(TileIndex(X, Y))];
    return t[size_t((Y % TileSize) * TileSize + X % TileSize)];
  }
  // The kept pixels of row Y from X to the end of X's tile; the tile must be kept.
  const TColor32 *BeforeRow(int X, int Y) const {
    return &FTiles[size_t(TileIndex(X, Y))][size_t((Y % TileSize) * TileSize + X % TileSize)];
  }
  // Exchanges the kept tiles with the picture's pixels. The picture must have the size the
  // backup was made for.
  void SwapWith(TBitmap32 &Picture);

  bool Empty() const { return FCount == 0; }
  size_t Bytes() const { return FCount * sizeof(TColor32) * TileSize * TileSize; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

private:
  int TileIndex(int X, int Y) const { return (Y / TileSize) * FTilesX + X / TileSize; }
  TRect TileRect(int TX, int TY) const;

  int FWidth, FHeight, FTilesX, FTilesY;
  size_t FCount = 0;
  std::vector<std::unique_ptr<TColor32[]>> FTiles;
};

// The undo and redo steps of one picture, at most MaxSteps undo steps and ByteCap bytes in
// all (the oldest undo steps are dropped first; the newest step always stays).
class TRetouchHistory {
public:
  static constexpr size_t DefaultByteCap = size_t(512) << 20;
  static constexpr int DefaultMaxSteps = 50;
  explicit TRetouchHistory(int MaxSteps = DefaultMaxSteps, size_t ByteCap = DefaultByteCap);

  // A new empty undo step for Picture; the redo steps are dropped. The step stays valid until
  // the next NewStep, Undo, Redo or Clear.
  TTileBackup &NewStep(const TBitmap32 &Picture);
  // Drops the oldest steps beyond the limits (call after a step has grown); an empty newest
  // step is dropped too.
  void Trim();
  // Restores the last undo step into Picture and keeps the replaced pixels for redo; false
  // when there is none.
  bool Undo(TBitmap32 &Picture);
  bool Redo(TBitmap32 &Picture);
  void Clear();

  int UndoCount() const { return int(FUndo.size()); }
  int RedoCount() const { return int(FRedo.size()); }
  size_t Bytes() const;
  void SetMaxSteps(int Value);
  int MaxSteps() const { return FMaxSteps; }
  size_t ByteCap() const { return FByteCap; }

private:
  static bool Move(std::deque<std::unique_ptr<TTileBackup>> &From, std::deque<std::unique_ptr<TTileBackup>> &To,
                   TBitmap32 &Picture);
  int FMaxSteps;
  size_t FByteCap;
  std::deque<std::unique_ptr<TTileBackup>> FUndo, FRedo;
};
