#pragma once
// A growable byte buffer for the XML writers: raw appends without per-byte bounds checks, and
// UTF-16 to UTF-8 conversion with optional XML escaping in one pass.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>

class TXmlOutBuffer {
public:
  enum TEscape { ecNone, ecText, ecDoubleQuoted, ecSingleQuoted };

  TXmlOutBuffer() = default;

  void Byte(char C) {
    if (FEnd == FLimit) Grow(1);
    *FEnd++ = C;
  }
  void Append(const char *Data, size_t Size) {
    if (Size == 0) return;
    if (size_t(FLimit - FEnd) < Size) Grow(Size);
    std::memcpy(FEnd, Data, Size);
    FEnd += Size;
  }
  void Append(const QByteArray &Data) { Append(Data.constData(), size_t(Data.size())); }

  // The UTF-8 bytes of Text; lone surrogates become U+FFFD. With an escape mode "&", "<", ">"
  // and the quote of that mode are written as entities.
  void Utf8(const QString &Text, TEscape Escape = ecNone) {
    const char16_t *S = reinterpret_cast<const char16_t *>(Text.constData());
    const char16_t *E = S + Text.size();
    // Six bytes per UTF-16 unit covers the longest entity ("&quot;") and every UTF-8 form.
    const size_t Worst = size_t(Text.size()) * 6;
    if (size_t(FLimit - FEnd) < Worst) Grow(Worst);
    char *D = FEnd;
    while (S < E) {
      const char16_t C = *S++;
      if (C < 0x80) {
        if (Escape != ecNone && (C == '&' || C == '<' || C == '>' || C == '"' || C == '\'')) {
          const char *Entity = nullptr;
          switch (C) {
          case '&': Entity = "&amp;"; break;
          case '<': Entity = "&lt;"; break;
          case '>': Entity = "&gt;"; break;
          case '"': Entity = Escape == ecDoubleQuoted ? "&quot;" : nullptr; break;
          default: Entity = Escape == ecSingleQuoted ? "&apos;" : nullptr; break;
          }
          if (Entity) {
            const size_t N = std::strlen(Entity);
            std::memcpy(D, Entity, N);
            D += N;
            continue;
          }
        }
        *D++ = char(C);
      } else if (C < 0x800) {
        *D++ = char(0xC0 | (C >> 6));
        *D++ = char(0x80 | (C & 0x3F));
      } else if (C >= 0xD800 && C <= 0xDBFF && S < E && *S >= 0xDC00 && *S <= 0xDFFF) {
        const uint32_t Code = 0x10000 + ((uint32_t(C) - 0xD800) << 10) + (uint32_t(*S++) - 0xDC00);
        *D++ = char(0xF0 | (Code >> 18));
        *D++ = char(0x80 | ((Code >> 12) & 0x3F));
        *D++ = char(0x80 | ((Code >> 6) & 0x3F));
        *D++ = char(0x80 | (Code & 0x3F));
      } else {
        const uint32_t Code = C >= 0xD800 && C <= 0xDFFF ? 0xFFFD : C;
        *D++ = char(0xE0 | (Code >> 12));
        *D++ = char(0x80 | ((Code >> 6) & 0x3F));
        *D++ = char(0x80 | (Code & 0x3F));
      }
    }
    FEnd = D;
  }

  size_t Size() const { return FEnd ? size_t(FEnd - FData.constData()) : 0; }
  // Room for More bytes beyond those written, taken at once: a writer that knows about how much
  // is coming grows a large text once instead of copying it at every doubling.
  void Reserve(size_t More) {
    if (size_t(FLimit - FEnd) >= More) return;
    const size_t Used = Size();
    FData.resize(qsizetype(Used + More));
    FEnd = FData.data() + Used;
    FLimit = FData.data() + Used + More;
  }
  // Hands the bytes written over, at their size; the buffer is empty afterwards. Writers of many
  // small documents (a shape's blob each) thus keep no spare room and take no large block each.
  QByteArray Take() {
    FData.resize(qsizetype(Size()));
    FData.squeeze();
    QByteArray Result = std::move(FData);
    FData = QByteArray();
    FEnd = FLimit = nullptr;
    return Result;
  }

private:
  // Growing the one array in place lets large buffers be extended without copying. The first
  // block is small: most documents written are a shape's few hundred bytes.
  void Grow(size_t Need) {
    const size_t Used = Size();
    const size_t Capacity = size_t(FData.size());
    size_t NewCapacity = Capacity ? Capacity * 2 : std::max<size_t>(Need, 512);
    while (NewCapacity - Used < Need) NewCapacity *= 2;
    FData.resize(qsizetype(NewCapacity));
    FEnd = FData.data() + Used;
    FLimit = FData.data() + NewCapacity;
  }

  QByteArray FData;
  char *FEnd = nullptr;
  char *FLimit = nullptr;
};
