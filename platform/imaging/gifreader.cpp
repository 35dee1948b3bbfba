#include "platform/imaging/gifreader.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/resample.h"

#include <QIODevice>

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
[[noreturn]] void Corrupted() { throw EPictureError(PictureMessages::Corrupted()); }

int ReadFromDevice(GifFileType *Gif, GifByteType *Into, int Length) {
  auto *Device = static_cast<QIODevice *>(Gif->UserData);
  const qint64 Got = Device->read(reinterpret_cast<char *>(Into), Length);
  return Got < 0 ? 0 : int(Got);
}

TColor32 Opaque(const GifColorType &C) { return TColor32::FromChannels(C.Red, C.Green, C.Blue, 255); }
} // namespace

struct TGifReader::TState {
  GifFileType *Gif = nullptr;
  int TransparentIndex = NO_TRANSPARENT_COLOR;
  bool Read = false;
  ~TState() {
    if (Gif) DGifCloseFile(Gif, nullptr);
  }
};

TGifReader::TGifReader(QIODevice *Stream) : FState(std::make_unique<TState>()) {
  if (!Stream) Corrupted();
  int Error = 0;
  FState->Gif = DGifOpen(Stream, ReadFromDevice, &Error);
  GifFileType *Gif = FState->Gif;
  if (!Gif) Corrupted();
  // The records up to the first picture: only its graphic control block matters.
  for (bool Found = false; !Found;) {
    GifRecordType Type;
    if (DGifGetRecordType(Gif, &Type) == GIF_ERROR) Corrupted();
    switch (Type) {
    case IMAGE_DESC_RECORD_TYPE:
      if (DGifGetImageDesc(Gif) == GIF_ERROR) Corrupted();
      Found = true;
      break;
    case EXTENSION_RECORD_TYPE: {
      int Code = 0;
      GifByteType *Block = nullptr;
      if (DGifGetExtension(Gif, &Code, &Block) == GIF_ERROR) Corrupted();
      if (Code == GRAPHICS_EXT_FUNC_CODE && Block && Block[0] >= 4) {
        GraphicsControlBlock Control;
        if (DGifExtensionToGCB(Block[0], Block + 1, &Control) == GIF_OK)
          FState->TransparentIndex = Control.TransparentColor;
      }
      while (Block)
        if (DGifGetExtensionNext(Gif, &Block) == GIF_ERROR) Corrupted();
      break;
    }
    default: // the trailer, or a record type that is not GIF's
      Corrupted();
    }
  }
  const GifImageDesc &Frame = Gif->Image;
  int64_t Width = Gif->SWidth, Height = Gif->SHeight;
  if (Width <= 0 || Height <= 0)
    Width = int64_t(Frame.Left) + Frame.Width, Height = int64_t(Frame.Top) + Frame.Height;
  if (Width <= 0 || Height <= 0) Corrupted();
  FInfo.Format = TPictureFormat::pfGif;
  FInfo.Width = int(Width);
  FInfo.Height = int(Height);
}

TGifReader::~TGifReader() = default;

QSize ReducedDecodeSize(int Width, int Height, int MinWidth, int MinHeight) {
  if (MinWidth <= 0 || MinHeight <= 0 || Width <= 0 || Height <= 0) return QSize(Width, Height);
  const double S = std::max(double(MinWidth) / Width, double(MinHeight) / Height);
  if (S >= 1) return QSize(Width, Height);
  const int W = std::max(MinWidth, int(std::floor(Width * S + 1e-9)));
  const int H = std::max(MinHeight, int(std::floor(Height * S + 1e-9)));
  return QSize(std::min(W, Width), std::min(H, Height));
}

void TGifReader::Read(TBitmap32 &Bitmap, int MinWidth, int MinHeight) {
  if (FState->Read) Corrupted();
  FState->Read = true;
  GifFileType *Gif = FState->Gif;
  const GifImageDesc &Frame = Gif->Image;
  const int W = FInfo.Width, H = FInfo.Height;
  const QSize Size = ReducedDecodeSize(W, H, MinWidth, MinHeight);
  const bool Reduced = Size != QSize(W, H);
  CheckPictureSize(Size.width(), Size.height());
  if (Reduced && Frame.Interlace && int64_t(Frame.Width) * Frame.Height > 0)
    CheckPictureSize((int64_t(Frame.Width) * Frame.Height + 3) / 4, 1);

  // The colours of the indices; the transparent one keeps its colour with alpha 0.
  const ColorMapObject *Map = Frame.ColorMap ? Frame.ColorMap : Gif->SColorMap;
  TColor32 Colors[256];
  std::fill_n(Colors, 256, clBlack32);
  for (int I = 0; Map && I < std::min(Map->ColorCount, 256); ++I)
    Colors[I] = Opaque(Map->Colors[I]);
  const int Transparent = FState->TransparentIndex;
  if (Transparent >= 0 && Transparent < 256) Colors[Transparent].ARGB &= 0x00FFFFFFu;
  TColor32 Background = clBlack32;
  if (Transparent >= 0)
    Background = clTransparent32;
  else if (Gif->SColorMap)
    Background = Gif->SBackGroundColor < Gif->SColorMap->ColorCount ? Opaque(Gif->SColorMap->Colors[Gif->SBackGroundColor])
                                                                      : clWhite32;

  // The picture clipped to the screen.
  const int Left = std::clamp(Frame.Left, 0, W), Right = int(std::clamp<int64_t>(int64_t(Frame.Left) + Frame.Width, 0, W));
  const int Top = std::clamp(Frame.Top, 0, H), Bottom = int(std::clamp<int64_t>(int64_t(Frame.Top) + Frame.Height, 0, H));

  std::unique_ptr<TRowResampler> Resampler;
  if (Reduced)
    Resampler = std::make_unique<TRowResampler>(W, H, Bitmap, Size.width(), Size.height());
  else
    Bitmap.SetSizeUninitialised(W, H);
  std::vector<TColor32> Row(Reduced ? size_t(W) : 0);
  bool LastWasBackground = false;
  // The screen row Y, made from a picture row of indices (nullptr: none there).
  auto Emit = [&](int Y, const GifPixelType *Indices) {
    if (Reduced && !Indices && LastWasBackground) {
      Resampler->RepeatRow(); // a tall screen around a small picture stays quick
      return;
    }
    LastWasBackground = !Indices;
    TColor32 *Out = Reduced ? Row.data() : Bitmap.ScanLine(Y);
    std::fill(Out, Out + W, Background);
    if (Indices)
      for (int X = Left; X < Right; ++X)
        Out[X] = Colors[Indices[X - Frame.Left]];
    if (Reduced) Resampler->AddRow(Out);
  };

  std::vector<GifPixelType> Line(size_t(std::max(Frame.Width, 1)));
  auto Decode = [&](GifPixelType *Into) {
    if (DGifGetLine(Gif, Into, Frame.Width) == GIF_ERROR) Corrupted();
  };
  int Y = 0;
  for (; Y < Top; ++Y)
    Emit(Y, nullptr);
  if (!Frame.Interlace) {
    for (int FrameRow = 0; FrameRow < Frame.Height; ++FrameRow) {
      Decode(Line.data());
      const int64_t ScreenRow = int64_t(Frame.Top) + FrameRow;
      if (ScreenRow >= Top && ScreenRow < Bottom) Emit(int(ScreenRow), Line.data());
    }
  } else {
    // The passes deliver rows 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ... Full size
    // writes each in place; reduced keeps the indices until every row is in.
    std::vector<GifPixelType> Plane(Reduced ? size_t(Frame.Width) * size_t(Frame.Height) : 0);
    static constexpr int Start[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
    for (int Pass = 0; Pass < 4; ++Pass)
      for (int FrameRow = Start[Pass]; FrameRow < Frame.Height; FrameRow += Step[Pass]) {
        GifPixelType *Into = Reduced ? Plane.data() + size_t(FrameRow) * size_t(Frame.Width) : Line.data();
        Decode(Into);
        const int64_t ScreenRow = int64_t(Frame.Top) + FrameRow;
        if (!Reduced && ScreenRow >= Top && ScreenRow < Bottom) Emit(int(ScreenRow), Into);
      }
    if (Reduced)
      for (int S = Top; S < Bottom; ++S)
        Emit(S, Plane.data() + size_t(S - Frame.Top) * size_t(Frame.Width));
  }
  for (Y = Bottom; Y < H; ++Y)
    Emit(Y, nullptr);
}
