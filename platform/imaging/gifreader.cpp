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

// GIF's LZW for the first codes' widths that giflib refuses (9 to 11 bits: codes are 12 bits
// wide from the start, as some writers make them). Reads the data sub-blocks from the
// stream, which stands after the code size byte.
class TWideLzw {
public:
  TWideLzw(QIODevice *Device, int MinBits)
      : FDevice(Device), FMinBits(MinBits), FClear(1 << MinBits), FEnd(FClear + 1) {
    Reset();
  }

  // The next Count indices (truncated to 8 bits); false when the data ends before them.
  bool Get(GifPixelType *Into, int Count) {
    for (int I = 0; I < Count; ++I) {
      while (FStack.empty())
        if (!Step()) return false;
      Into[I] = GifPixelType(FStack.back());
      FStack.pop_back();
    }
    return true;
  }

private:
  static constexpr int MaxCodes = 4096;
  QIODevice *FDevice;
  int FMinBits, FClear, FEnd, FBits = 0, FNext = 0, FOld = -1;
  uint32_t FBuffer = 0;
  int FBuffered = 0, FBlockLeft = 0;
  bool FDone = false;
  uint16_t FPrefix[MaxCodes] = {};
  uint16_t FSuffix[MaxCodes] = {};
  std::vector<uint16_t> FStack; // a code's string, last first

  void Reset() {
    FBits = FMinBits + 1, FNext = FClear + 2, FOld = -1;
  }

  int Byte() {
    while (FBlockLeft == 0) {
      char Size = 0;
      if (FDone || FDevice->read(&Size, 1) != 1 || Size == 0) {
        FDone = true;
        return -1;
      }
      FBlockLeft = uint8_t(Size);
    }
    char C = 0;
    if (FDevice->read(&C, 1) != 1) {
      FDone = true;
      return -1;
    }
    --FBlockLeft;
    return uint8_t(C);
  }

  int Code() {
    while (FBuffered < FBits) {
      const int B = Byte();
      if (B < 0) return -1;
      FBuffer |= uint32_t(B) << FBuffered;
      FBuffered += 8;
    }
    const int C = int(FBuffer & ((1u << FBits) - 1));
    FBuffer >>= FBits;
    FBuffered -= FBits;
    return C;
  }

  uint16_t First(int C) const {
    while (C > FEnd)
      C = FPrefix[C];
    return uint16_t(C);
  }

  void Push(int C) {
    while (C > FEnd) {
      FStack.push_back(FSuffix[C]);
      C = FPrefix[C];
    }
    FStack.push_back(uint16_t(C));
  }

  // Decodes one code onto the stack; false at the end of the data.
  bool Step() {
    const int C = Code();
    if (C < 0 || C == FEnd) return false;
    if (C == FClear) {
      Reset();
      return true;
    }
    if (FOld < 0) {
      if (C > FEnd) return false;
      Push(C);
      FOld = C;
      return true;
    }
    uint16_t Head;
    if (C < FNext && (C < FClear || C > FEnd)) {
      Head = First(C);
      Push(C);
    } else if (C == FNext) {
      Head = First(FOld);
      FStack.push_back(Head);
      Push(FOld);
    } else {
      return false;
    }
    if (FNext < MaxCodes) {
      FPrefix[FNext] = uint16_t(FOld), FSuffix[FNext] = Head;
      ++FNext;
      if (FNext == (1 << FBits) && FBits < 12) ++FBits;
    }
    FOld = C;
    return true;
  }
};
} // namespace

struct TGifReader::TState {
  GifFileType *Gif = nullptr;
  std::unique_ptr<TWideLzw> Lzw; // for a first code width giflib refuses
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
      if (DGifGetImageDesc(Gif) == GIF_ERROR) {
        // giflib stops after the code size byte when it is above 8; up to 11 still gives
        // codes of at most 12 bits, which other readers decode.
        char CodeSize = 0;
        if (Gif->Image.Width <= 0 || Gif->Image.Height <= 0 || Stream->isSequential() || Stream->pos() < 1 ||
            !Stream->seek(Stream->pos() - 1) || Stream->read(&CodeSize, 1) != 1 || CodeSize < 9 || CodeSize > 11)
          Corrupted();
        FState->Lzw = std::make_unique<TWideLzw>(Stream, CodeSize);
      }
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

void TGifReader::Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) {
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
  // The next picture row into Into; false when the data ends or is damaged before it is whole.
  auto Decode = [&](GifPixelType *Into) {
    return FState->Lzw ? FState->Lzw->Get(Into, Frame.Width) : DGifGetLine(Gif, Into, Frame.Width) != GIF_ERROR;
  };
  bool Whole = true;
  int Came = 0; // picture rows decoded
  // A cut picture too large for what came of it is refused before the rest is filled.
  auto CheckCame = [&] {
    if (!ShowsCutPicture(W, H, int64_t(Came) * H / std::max(Frame.Height, 1))) Corrupted();
  };
  int Y = 0;
  for (; Y < Top; ++Y)
    Emit(Y, nullptr);
  if (!Frame.Interlace) {
    // The rows after the last whole one show the background.
    for (int FrameRow = 0; FrameRow < Frame.Height; ++FrameRow) {
      Whole = Decode(Line.data());
      Came += Whole;
      const int64_t ScreenRow = int64_t(Frame.Top) + FrameRow;
      if (ScreenRow >= Top && ScreenRow < Bottom) Emit(int(ScreenRow), Whole ? Line.data() : nullptr);
      if (!Whole) {
        CheckCame();
        for (int S = int(std::max<int64_t>(ScreenRow + 1, Top)); S < Bottom; ++S)
          Emit(S, nullptr);
        break;
      }
    }
  } else {
    // The passes deliver rows 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ... Full size
    // writes each in place; reduced keeps the indices until every row is in. When the data
    // ends early, a row not decoded repeats the nearest one above it in its band of eight
    // rows, and shows the background where the band's first row is missing too.
    std::vector<GifPixelType> Plane(Reduced ? size_t(Frame.Width) * size_t(Frame.Height) : 0);
    std::vector<char> Decoded(size_t(Frame.Height), 0);
    static constexpr int Start[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
    for (int Pass = 0; Pass < 4 && Whole; ++Pass)
      for (int FrameRow = Start[Pass]; FrameRow < Frame.Height; FrameRow += Step[Pass]) {
        GifPixelType *Into = Reduced ? Plane.data() + size_t(FrameRow) * size_t(Frame.Width) : Line.data();
        if (!(Whole = Decode(Into))) break;
        Decoded[size_t(FrameRow)] = 1;
        ++Came;
        const int64_t ScreenRow = int64_t(Frame.Top) + FrameRow;
        if (!Reduced && ScreenRow >= Top && ScreenRow < Bottom) Emit(int(ScreenRow), Into);
      }
    if (!Whole) CheckCame();
    // The decoded row that stands for frame row R, -1 for none.
    auto Source = [&](int R) {
      for (int K = R; K >= (R & ~7); --K)
        if (Decoded[size_t(K)]) return K;
      return -1;
    };
    if (Reduced) {
      for (int S = Top; S < Bottom; ++S) {
        const int From = Source(S - Frame.Top);
        Emit(S, From < 0 ? nullptr : Plane.data() + size_t(From) * size_t(Frame.Width));
      }
    } else if (!Whole) {
      for (int S = Top; S < Bottom; ++S) {
        if (Decoded[size_t(S - Frame.Top)]) continue;
        const int From = Source(S - Frame.Top);
        if (From < 0) Emit(S, nullptr);
        else std::copy_n(Bitmap.ScanLine(Frame.Top + From), W, Bitmap.ScanLine(S));
      }
    }
  }
  for (Y = Bottom; Y < H; ++Y)
    Emit(Y, nullptr);
  if (!Whole) FInfo.Warning = PictureMessages::Incomplete();
}
