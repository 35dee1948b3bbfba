#pragma once
// The brush engine of the retouch window: strokes of stamps along the pointer's path over a
// 32-bit picture, on the GUI thread.
//
// A stamp is the brush's coverage (0..255) centred on a point of the path; stamps follow
// each other every Step pixels. The strength of a pixel is coverage x (255 - Transparency)
// / 255 / 255 (0..1). With PaintOnce a pixel takes the largest strength any stamp of the
// stroke gave it and is worked out from the picture as the stroke found it, so a stroke that
// crosses itself paints no darker; otherwise every stamp works on the picture as it is.
//
// Tools, with c a colour channel of the base pixel and s the strength (channels 0..255):
// - btPaint: c + (B(c, paint) - c) x s with the blend mode B below; with alpha editing the
//   alpha rises towards 255 by s.
// - btRestore: towards the restore source's pixel by s (alpha too with alpha editing).
// - btClone: towards the clone source's pixel at the point plus the clone offset by s (alpha
//   too with alpha editing); the offset is the clone anchor minus the stroke's first point,
//   taken when the source is new and kept for later strokes.
// - btErase: alpha x (1 - s).
// - btBlur: towards the mean of the 3 x 3 neighbourhood by s.
// - btSharpen: towards c + (c - the 3 x 3 mean) by s, clamped.
// - btDodge: c + s x c x (255 - c) / 255 (lightens the middle tones, black and white stay).
// - btBurn: c - s x c x (255 - c) / 255.
// - btLighten: c + s x (255 - c) / 4.
// - btDarken: c - s x c / 4.
// Blend modes (the W3C compositing definitions, with b the picture's and p the paint's
// channel in 0..1): Normal p; Average (b + p) / 2; Colorize the "color" mode (the paint's hue
// and saturation with the picture's luminosity); Overlay = HardLight with the operands
// swapped; HardLight p <= 0.5 ? 2bp : 1 - 2(1 - b)(1 - p); Multiply bp; Screen
// b + p - bp; Difference |b - p|.

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/retouchundo.h"

#include <functional>
#include <memory>
#include <vector>

enum class TBrushTool : int {
  btPaint = 0,
  btRestore = 1,
  btClone = 2,
  btErase = 4,
  btBlur = 6,
  btSharpen = 7,
  btDodge = 8,
  btBurn = 9,
  btLighten = 10,
  btDarken = 11
};
enum class TBrushBlend : int { bmNormal, bmAverage, bmColorize, bmOverlay, bmHardlight, bmMultiply, bmScreen, bmDifference };

// The settings of the retouch window's brush box.
struct TBrushOptions {
  int Radius = 20;        // 1..150
  int Feather = 80;       // 0..100
  int Opacity = 100;      // 0..100
  bool LargeSteps = false;
  bool RotateBrush = false;
  // A brush picture, or nil for the round brush; dark pixels paint.
  const TBitmap32 *FileBrush = nullptr;
};

struct TRetouchBrush {
  int Radius = 20;
  int Step = 3;
  bool Rotate = false;
  uint8_t Transparency = 0;
  uint8_t Hardness = 255;
  int Feather = 80;
  // The brush picture resampled to 2 x Radius square; empty for the round brush.
  TBitmap32 Image;
};

// Step 2 x radius with large steps, else Round(0.15 x radius), at least 1; transparency
// (100 - opacity) x 255 div 100; hardness 255.
TRetouchBrush SetupBrush(const TBrushOptions &Options);
// The coverage of one stamp, (2 x radius + 1) square, centred: the round brush is 255 out to
// radius x (1 - feather / 100) and falls linearly to 0 at the radius; a file brush gives
// 255 - its grey (times its alpha), turned by Angle degrees when the brush rotates.
TByteMap BrushStamp(const TRetouchBrush &Brush, double Angle = 0);
// One channel through a blend mode.
uint8_t BlendChannel(TBrushBlend Mode, uint8_t Backdrop, uint8_t Paint);
// A whole colour through a blend mode (Colorize needs all three channels); alpha of Backdrop.
TColor32 BlendColor(TBrushBlend Mode, TColor32 Backdrop, TColor32 Paint);

class TBrushEngine {
public:
  TBrushEngine() = default;

  // What the next stroke uses. Picture and the sources are not owned.
  TBitmap32 *Picture = nullptr;
  TBrushTool Tool = TBrushTool::btPaint;
  bool PaintOnce = true;
  bool AlphaEditing = true;
  TRetouchBrush Brush;
  TColor32 PaintColor = clBlack32;
  TBrushBlend BlendMode = TBrushBlend::bmNormal;
  const TBitmap32 *CloneSource = nullptr;
  const TBitmap32 *RestoreSource = nullptr;
  TPoint CloneAnchor{-1, -1};

  // Stroke events, called on the calling thread.
  std::function<void()> StrokeStarted;
  std::function<void()> StrokeFinished;

  bool Busy() const { return FBusy; }
  // Starts a stroke at P with its first stamp; the pixels it changes are kept in Backup
  // (not owned; nil keeps nothing). SourceChanged takes a new clone offset. Nothing while a
  // stroke runs or without a picture.
  void BeginStroke(TPoint P, TTileBackup *Backup, bool SourceChanged);
  // Stamps from the last point to P every Step pixels.
  void MoveTo(TPoint P);
  void EndStroke();
  // The rectangle the stroke has changed so far.
  TRect DirtyRect() const { return FDirty; }

private:
  void Stamp(double X, double Y);
  // The base pixel of (X, Y): the picture's, or with paint once the pixel before the stroke.
  TColor32 Base(int X, int Y) const;
  TColor32 Worked(int X, int Y, TColor32 BasePixel, float S) const;
  TColor32 Mean3(int X, int Y) const;
  // The stroke's strongest coverage of row Y from X to the end of X's tile.
  uint8_t *StrokeCoverRow(int X, int Y);

  bool FBusy = false;
  TTileBackup *FBackup = nullptr;
  // Paint once needs the pixels before the stroke even without a backup.
  std::unique_ptr<TTileBackup> FOwnBackup;
  TByteMap FStamp;
  double FStampAngle = 0;
  double FLastX = 0, FLastY = 0, FCarry = 0;
  TPoint FCloneOffset{0, 0};
  bool FHasCloneOffset = false;
  TRect FDirty;
  // The base pixels around the stamp for the blur and sharpen tools.
  TBitmap32 FNeighbours;
  int FNeighbourLeft = 0, FNeighbourTop = 0;
  // The strongest coverage per pixel so far, in tiles of 64 x 64 made on demand.
  std::vector<std::unique_ptr<uint8_t[]>> FCover;
  int FCoverTilesX = 0;
};
