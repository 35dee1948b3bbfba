// Fuzz target of the font store reader (Fonts.dat): any input is either refused with the font
// error or read, and the fonts read write a store that reads back to the same bytes.
#include "engine/text/dtpfont.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
QByteArray Store(TdtpFontManager &M) {
  // Every font read is written: a store font counts as used here.
  for (int i = 0; i < M.Count(); ++i)
    M.GetItems(i)->RefCount = 1;
  QBuffer B;
  B.open(QIODevice::WriteOnly);
  M.SaveToStream(B);
  return B.data();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  QByteArray Bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
  QBuffer In(&Bytes);
  In.open(QIODevice::ReadOnly);
  TdtpFontManager M;
  try {
    M.LoadFromStream(In);
  } catch (const EFontError &) {
    return 0;
  }
  QByteArray First = Store(M);
  QBuffer Again(&First);
  Again.open(QIODevice::ReadOnly);
  TdtpFontManager Back;
  try {
    Back.LoadFromStream(Again);
  } catch (const EFontError &E) {
    fprintf(stderr, "fonts_fuzz: a written store does not read back: %s\n", E.what());
    abort();
  }
  if (Store(Back) != First) {
    fprintf(stderr, "fonts_fuzz: a store read back writes other bytes\n");
    abort();
  }
  return 0;
}
