/*
 * Turns typed values into the text an XML node stores and back again. The number and boolean
 * readers trim the text, parse all of it and write to Value only on success, so a caller's default
 * survives a false result. The binary decoders throw EXmlError instead. Base64 decoding has a fast
 * path for whole groups of four characters, a careful path for spaces, padding and errors, and a
 * sliced parallel path for large texts that falls back to the careful one.
 */
#include "platform/xml/xmlvalues.h"

#include "platform/xml/xmlerror.h"
#include "platform/core/rowpool.h"

#include <QStringDecoder>

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

QStringView Trimmed(QStringView Text) { return Text.trimmed(); }

// Copies an ASCII-only view into Buffer; false when the text is too long or not ASCII.
bool ToAscii(QStringView Text, char *Buffer, size_t Size, size_t &Length) {
  // A text of exactly Size characters is refused too, because the closing zero needs a place: a
  // 64-byte buffer takes at most 63 characters.
  if (size_t(Text.size()) >= Size) return false;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const char16_t C = Text[i].unicode();
    if (C >= 0x80) return false;
    Buffer[i] = char(C);
  }
  Length = size_t(Text.size());
  Buffer[Length] = 0;
  return true;
}

int HexDigit(char16_t C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Parses an optionally signed decimal or "$"/"0x" hexadecimal integer. Hexadecimal texts give
// the bit pattern of at most MaxHexDigits digits; the sign then negates that pattern.
bool ParseInteger(QStringView Text, int MaxHexDigits, int64_t Min, int64_t Max, int64_t &Value) {
  Text = Trimmed(Text);
  if (Text.isEmpty()) return false;
  bool Negative = false;
  qsizetype i = 0;
  if (Text[0] == u'-' || Text[0] == u'+') {
    Negative = Text[0] == u'-';
    ++i;
  }
  // The prefix is looked for after the sign, so "-$10" is hexadecimal. A lone "0" has no "x" after
  // it and stays decimal.
  const bool Hex = (i < Text.size() && Text[i] == u'$') ||
                   (i + 1 < Text.size() && Text[i] == u'0' && (Text[i + 1] == u'x' || Text[i + 1] == u'X'));
  if (Hex) {
    i += Text[i] == u'$' ? 1 : 2;
    const qsizetype Digits = Text.size() - i;
    // Leading zeros count as digits: "$000000001" has nine and is refused for a 32-bit value. A
    // bare "$" is refused as well.
    if (Digits < 1 || Digits > MaxHexDigits) return false;
    uint64_t Bits = 0;
    for (; i < Text.size(); ++i) {
      const int D = HexDigit(Text[i].unicode());
      if (D < 0) return false;
      Bits = (Bits << 4) | uint64_t(D);
    }
    // Widens the 32-bit pattern with its sign, so "$FFFFFFFF" becomes -1 and not 4294967295.
    if (MaxHexDigits <= 8) Bits = uint64_t(int64_t(int32_t(uint32_t(Bits))));
    Value = int64_t(Bits);
    // Negating as unsigned avoids signed overflow. For "-$80000000" the pattern is -2147483648,
    // its negation 2147483648 does not fit 32 bits, and the next line wraps it back to
    // -2147483648.
    if (Negative) Value = int64_t(0 - uint64_t(Value));
    if (MaxHexDigits <= 8) Value = int32_t(uint32_t(uint64_t(Value)));
    return true;
  }
  if (i >= Text.size()) return false;
  // Accumulate as a negative number so that the minimum of the range is representable.
  int64_t Acc = 0;
  for (; i < Text.size(); ++i) {
    const char16_t C = Text[i].unicode();
    if (C < '0' || C > '9') return false;
    const int D = C - '0';
    // Tests for overflow before multiplying; division rounds towards zero, which makes the bound
    // exact. At Acc = -922337203685477580 a further 8 still fits and gives the minimum, while a 9
    // is refused.
    if (Acc < (std::numeric_limits<int64_t>::min() + D) / 10) return false;
    Acc = Acc * 10 - D;
  }
  if (!Negative) {
    // The minimum has no positive counterpart, so "9223372036854775808" is refused although the
    // same digits with a minus are accepted.
    if (Acc == std::numeric_limits<int64_t>::min()) return false;
    Acc = -Acc;
  }
  if (Acc < Min || Acc > Max) return false;
  Value = Acc;
  return true;
}

constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The four XML white space characters only, a narrower set than the one QStringView::trimmed
// removes.
bool IsSpace(char16_t C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

} // namespace

QString XmlFromUtf8(const char *Text, qsizetype Size) {
  if (Size < 3 || std::memcmp(Text, "\xEF\xBB\xBF", 3) != 0) return QString::fromUtf8(Text, Size);
  // ConvertInitialBom keeps the mark as U+FEFF in the result. Texts without a mark have already
  // taken the plain path above.
  QStringDecoder Decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return Decoder.decode(QByteArrayView(Text, Size));
}

QString XmlFloatToString(double Value) {
  if (std::isnan(Value)) return QStringLiteral("NAN");
  if (std::isinf(Value)) return Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  // Also catches -0, which would otherwise get a minus sign below.
  if (Value == 0) return QStringLiteral("0");
  // Scientific form with 6 significant digits gives the correctly rounded digits and exponent.
  char Sci[32];
  // Precision 5 means one digit before the point and five after. The exponent is read after
  // rounding, so 999999.7 becomes 1.00000e+06 and is written as "1E6", not as a seven-digit
  // number.
  const auto Res = std::to_chars(Sci, Sci + sizeof(Sci), Value, std::chars_format::scientific, 5);
  *Res.ptr = 0;
  const char *P = Sci;
  const bool Negative = *P == '-';
  if (Negative) ++P;
  char Digits[8];
  int N = 0;
  for (; *P && *P != 'e'; ++P)
    if (*P != '.') Digits[N++] = *P;
  const int Exponent = std::atoi(P + 1);
  while (N > 1 && Digits[N - 1] == '0') --N;

  char Out[40];
  int L = 0;
  if (Negative) Out[L++] = '-';
  // Fixed notation. 0.00012 has exponent -4 and digits "12": three zeros follow "0." and then the
  // digits. 1500 has exponent 3 and digits "15", so the integer part is filled up with two zeros.
  if (Exponent >= -5 && Exponent <= 5) {
    if (Exponent < 0) {
      Out[L++] = '0';
      Out[L++] = '.';
      for (int k = 0; k < -Exponent - 1; ++k) Out[L++] = '0';
      for (int k = 0; k < N; ++k) Out[L++] = Digits[k];
    } else {
      for (int k = 0; k <= Exponent; ++k) Out[L++] = k < N ? Digits[k] : '0';
      if (N > Exponent + 1) {
        Out[L++] = '.';
        for (int k = Exponent + 1; k < N; ++k) Out[L++] = Digits[k];
      }
    }
  } else {
    Out[L++] = Digits[0];
    if (N > 1) {
      Out[L++] = '.';
      for (int k = 1; k < N; ++k) Out[L++] = Digits[k];
    }
    // "%d" gives neither a plus sign nor leading zeros, so "e-07" from the scientific form ends as
    // "E-7".
    L += std::snprintf(Out + L, sizeof(Out) - size_t(L), "E%d", Exponent);
  }
  return QString::fromLatin1(Out, L);
}

QString XmlIntToString(int64_t Value) { return QString::number(Value); }

QString XmlHexToString(uint64_t Value, int Digits) {
  QString Hex = QString::number(Value, 16).toUpper();
  // Pads but never cuts: 10 with Digits 4 gives "$000A", and a value needing more digits keeps
  // them all.
  if (Hex.size() < Digits) Hex.prepend(QString(Digits - Hex.size(), u'0'));
  return u'$' + Hex;
}

QString XmlBoolToString(bool Value) { return Value ? QStringLiteral("true") : QStringLiteral("false"); }

bool XmlStringToFloat(QStringView Text, double &Value) {
  Text = Trimmed(Text);
  // std::from_chars accepts a minus but no plus, so a plus is dropped first.
  if (!Text.isEmpty() && Text[0] == u'+') Text = Text.mid(1);
  char Buffer[64];
  size_t Length = 0;
  if (Text.isEmpty() || !ToAscii(Text, Buffer, sizeof(Buffer), Length)) return false;
  double Result = 0;
  const auto Res = std::from_chars(Buffer, Buffer + Length, Result, std::chars_format::general);
  // The parse must end at the last character, so "1.5mm" is refused. std::from_chars itself
  // accepts "inf" and "nan"; the finiteness test turns them down, so the "INF" and "NAN" that
  // XmlFloatToString writes do not read back as numbers.
  if (Res.ec != std::errc() || Res.ptr != Buffer + Length || !std::isfinite(Result)) return false;
  Value = Result;
  return true;
}

bool XmlStringToInt32(QStringView Text, int32_t &Value) {
  int64_t V = 0;
  if (!ParseInteger(Text, 8, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), V))
    return false;
  Value = int32_t(V);
  return true;
}

bool XmlStringToInt64(QStringView Text, int64_t &Value) {
  return ParseInteger(Text, 16, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), Value);
}

bool XmlStringToBool(QStringView Text, bool &Value) {
  Text = Trimmed(Text);
  if (Text.compare(u"true", Qt::CaseInsensitive) == 0) {
    Value = true;
    return true;
  }
  if (Text.compare(u"false", Qt::CaseInsensitive) == 0) {
    Value = false;
    return true;
  }
  return false;
}

QString XmlEncodeBase64(const QByteArray &Data) {
  const auto *S = reinterpret_cast<const uint8_t *>(Data.constData());
  const qsizetype N = Data.size();
  QString Out;
  // Every started group of three bytes takes four characters: 4 bytes give 8, and no bytes give an
  // empty string.
  Out.resize((N + 2) / 3 * 4);
  QChar *D = Out.data();
  qsizetype i = 0;
  for (; i + 3 <= N; i += 3) {
    const uint32_t V = (uint32_t(S[i]) << 16) | (uint32_t(S[i + 1]) << 8) | S[i + 2];
    *D++ = QLatin1Char(Base64Alphabet[V >> 18]);
    *D++ = QLatin1Char(Base64Alphabet[(V >> 12) & 63]);
    *D++ = QLatin1Char(Base64Alphabet[(V >> 6) & 63]);
    *D++ = QLatin1Char(Base64Alphabet[V & 63]);
  }
  if (i < N) {
    // One or two bytes are left and the missing ones count as zero bits. The single byte "M"
    // (0x4D) gives the indexes 19 and 16, hence "TQ==".
    const uint32_t V = (uint32_t(S[i]) << 16) | (i + 1 < N ? uint32_t(S[i + 1]) << 8 : 0);
    *D++ = QLatin1Char(Base64Alphabet[V >> 18]);
    *D++ = QLatin1Char(Base64Alphabet[(V >> 12) & 63]);
    *D++ = i + 1 < N ? QLatin1Char(Base64Alphabet[(V >> 6) & 63]) : QLatin1Char('=');
    *D++ = QLatin1Char('=');
  }
  return Out;
}

namespace {

// Values of the base64 alphabet's characters; -1 for any other.
const std::array<int8_t, 128> &Base64Values() {
  // Built once on first use. The initialisation of a local static is thread-safe, which matters
  // because the parallel slices reach this table too.
  static const auto Values = [] {
    std::array<int8_t, 128> v{};
    v.fill(-1);
    for (int i = 0; i < 64; ++i) v[size_t(uint8_t(Base64Alphabet[i]))] = int8_t(i);
    return v;
  }();
  return Values;
}

// Decodes whole groups of four alphabet characters from P on into D, while they last; returns
// where it stopped.
const char16_t *DecodeGroups(const char16_t *P, const char16_t *End, char *&D) {
  const auto &Values = Base64Values();
  while (End - P >= 4) {
    // 128 is a power of two, so the combined value stays below it only when all four characters
    // do; this keeps the table lookups in range.
    if ((P[0] | P[1] | P[2] | P[3]) >= 128) break;
    const int A = Values[P[0]], B = Values[P[1]], C = Values[P[2]], E = Values[P[3]];
    // A -1 has its sign bit set, so a single character outside the alphabet makes the combined
    // value negative.
    if ((A | B | C | E) < 0) break;
    const uint32_t V = (uint32_t(A) << 18) | (uint32_t(B) << 12) | (uint32_t(C) << 6) | uint32_t(E);
    D[0] = char(V >> 16);
    D[1] = char(V >> 8);
    D[2] = char(V);
    D += 3;
    P += 4;
  }
  return P;
}

// Decodes [P, End), which starts at a group boundary, into D; returns the end of the output.
char *DecodeBase64Text(const char16_t *P, const char16_t *const End, char *D) {
  const auto &Values = Base64Values();
  uint32_t Acc = 0;
  int Bits = 0, Padding = 0;
  qsizetype Count = 0;
  // Whole groups go four characters at a time; anything else (spaces, padding, a bad
  // character) one character at a time, which also keeps the group in step.
  for (P = DecodeGroups(P, End, D); P < End; ++P) {
    const char16_t C = *P;
    const int V = C < 128 ? Values[C] : -1;
    // After a "=" no alphabet character is taken any more; it falls through to the exception at
    // the end of the loop.
    if (V >= 0 && Padding == 0) {
      Acc = (Acc << 6) | uint32_t(V);
      Bits += 6;
      ++Count;
      if (Bits >= 8) {
        Bits -= 8;
        *D++ = char((Acc >> Bits) & 0xFF);
      }
      // Back on a group boundary no bits are pending, so the fast path can resume. The -1 makes up
      // for the loop's own ++P. Groups decoded there are not counted, which leaves Count % 4
      // unchanged.
      if (Count % 4 == 0) P = DecodeGroups(P + 1, End, D) - 1;
      continue;
    }
    if (IsSpace(C)) continue;
    if (C == '=') {
      ++Padding;
      continue;
    }
    throw EXmlError(QStringLiteral("Invalid base64 data"));
  }
  // One left-over character holds six bits and cannot make a byte. Padding may be missing
  // altogether, but if present it must fill the group: "TQ" and "TQ==" both decode to "M", "TQ="
  // is refused.
  if (Count % 4 == 1 || Padding > 2 || (Padding > 0 && (Count + Padding) % 4 != 0))
    throw EXmlError(QStringLiteral("Invalid base64 data"));
  return D;
}

} // namespace

QByteArray XmlDecodeBase64(QStringView Text) {
  QByteArray Out;
  Out.resize(Text.size() / 4 * 3 + 3);
  const char16_t *const P = reinterpret_cast<const char16_t *>(Text.data());
  const char16_t *const End = P + Text.size();
  // A large text without spaces (a picture) is decoded in slices side by side; the slices
  // must be whole groups, else the text goes in one piece.
  constexpr qsizetype Slice = 1 << 18;
  // One slice fewer than fit is decoded in parallel, so the last full slice and the remainder,
  // with any padding, go to DecodeBase64Text. A text of 1,200,000 characters holds four slices of
  // 262,144: three run in parallel and 413,568 characters are left.
  const qsizetype Slices = Text.size() / Slice - 1;
  if (Slices >= 3) {
    std::atomic<bool> Whole{true};
    ParallelRows(0, int(Slices), [&](int i) {
      // A slice of 262,144 characters always yields 196,608 bytes, so each one has its own fixed
      // output range and the slices share nothing but the flag.
      char *D = Out.data() + i * (Slice / 4 * 3);
      const char16_t *From = P + i * Slice;
      if (DecodeGroups(From, From + Slice, D) != From + Slice) Whole = false;
    });
    // If a slice stopped early, at a space for instance, its output position is unknown;
    // everything is then decoded again from the start over the same buffer.
    if (Whole) {
      char *D = DecodeBase64Text(P + Slices * Slice, End, Out.data() + Slices * (Slice / 4 * 3));
      Out.truncate(D - Out.constData());
      return Out;
    }
  }
  Out.truncate(DecodeBase64Text(P, End, Out.data()) - Out.constData());
  return Out;
}

QString XmlEncodeBinHex(const QByteArray &Data) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  QString Out;
  Out.resize(Data.size() * 2);
  QChar *D = Out.data();
  for (const char C : Data) {
    *D++ = QLatin1Char(Hex[uint8_t(C) >> 4]);
    *D++ = QLatin1Char(Hex[uint8_t(C) & 15]);
  }
  return Out;
}

QByteArray XmlDecodeBinHex(QStringView Text) {
  QByteArray Out;
  Out.reserve(Text.size() / 2);
  int High = -1;
  for (const QChar Ch : Text) {
    const char16_t C = Ch.unicode();
    // White space may stand even between the two digits of one byte, since High keeps the first
    // digit until the second comes.
    if (IsSpace(C)) continue;
    const int D = HexDigit(C);
    if (D < 0) throw EXmlError(QStringLiteral("Invalid BinHex data"));
    if (High < 0) {
      High = D;
    } else {
      Out.append(char((High << 4) | D));
      High = -1;
    }
  }
  // A digit is still waiting for its partner, so the number of digits was odd.
  if (High >= 0) throw EXmlError(QStringLiteral("Invalid BinHex data"));
  return Out;
}
