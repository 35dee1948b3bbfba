// Fuzz target for the metafile reader and record playback, in libFuzzer's form. The first input
// byte picks the destination rectangle and whether a pen and brush are selected around every
// record (as the metafile shape's overrides do).
#include "platform/metafile/metafileplayer.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0) return 0;
  const uint8_t Mode = Data[0];
  const QByteArray Bytes(reinterpret_cast<const char *>(Data + 1), qsizetype(Size - 1));
  try {
    const TMetafile Metafile(Bytes);
    TBitmap32 Bitmap(48, 40);
    const TRect Dests[] = {{0, 0, 48, 40}, {-30, -10, 90, 35}, {40, 35, 44, 39}, {0, 0, 1, 1}};
    TPen Pen;
    Pen.SetWidth(int32_t(Mode >> 4));
    Pen.SetStyle(Mode & 7);
    TBrush Brush;
    Brush.SetStyle((Mode >> 3) & 7);
    const bool Override = (Mode & 0x80) != 0;
    EnumEnhMetaFile(Bitmap, Metafile, Dests[Mode % 4],
                    [&](TMetafileDC &DC, THandleTable &Table, const TMetafileRecord &Record, int Count) {
                      TGdiObjectRef OldPen, OldBrush;
                      if (Override) {
                        OldPen = DC.SelectObject(Pen.Handle());
                        OldBrush = DC.SelectObject(Brush.Handle());
                      }
                      PlayEnhMetaFileRecord(DC, Table, Record, Count);
                      if (OldPen) DC.SelectObject(OldPen);
                      if (OldBrush) DC.SelectObject(OldBrush);
                      return 1;
                    });
  } catch (const EMetafileError &) {
  }
  return 0;
}
