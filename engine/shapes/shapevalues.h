#pragma once
// Text forms of undo values and the sized byte-string helpers that shapes and effects use
// for their undo records and blobs. Undo texts never depend on the user's locale: floats
// are written in the "C" form with a point and up to 15 significant digits.

#include <QByteArray>
#include <QString>
#include <cstdint>

class QIODevice;

// Font style set: the members present in a text's style.
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// "False" or "True".
QString BoolToText(bool Value);
// True when the text is not empty and its first character, upper-cased, is "T" or "Y".
bool TextToBool(const QString &Text);
// True only for the exact text "True".
bool TextIsTrue(const QString &Text);
// "True" or "False" in any letter case, or a decimal integer (0 is false); raises
// EConvertError for any other text.
bool TextToBoolStrict(const QString &Text);
// Shortest general form of Value with up to 15 significant digits and a point; integral
// values have no decimal part (a single holding 12.4 gives "12.3999996185303").
QString FloatToText(double Value);
// Reads a float written by FloatToText (a point, optional exponent, surrounding blanks
// allowed). Raises EConvertError for a text that is no finite number.
double TextToFloat(const QString &Text);
// Decimal integer; raises EConvertError for a text that is no 32-bit integer.
int32_t TextToInt(const QString &Text);
// "B", "I", "U", "S" for the members present, in this order.
QString FontStylesToText(TFontStyles Styles);
// Each of the letters found anywhere in the text (exact case) sets its member.
TFontStyles TextToFontStyles(const QString &Text);
// Names of the set calendar option flags (bit 0 "Holidays" ... bit 10 "Horizontal")
// concatenated in bit order without separators.
QString ShowOptionsToText(int32_t Flags);
// The flags whose names occur anywhere in the text (exact case); the inverse of ShowOptionsToText.
int32_t TextToShowOptions(const QString &Text);
// Property names as undo replays compare them: without regard to case.
bool SameName(const QString &A, const QString &B);

// Signed 32-bit little-endian byte length, then the bytes.
void WriteSizedUtf8(const QByteArray &Utf8, QIODevice &Stream);
// Reads a length and that many bytes. Raises EInvalidFile when the length is negative or
// more than the bytes left in the stream.
QByteArray ReadSizedUtf8(QIODevice &Stream);
// The same framing for binary content.
inline void WriteSizedStream(const QByteArray &Data, QIODevice &Stream) { WriteSizedUtf8(Data, Stream); }
inline QByteArray ReadSizedStream(QIODevice &Stream) { return ReadSizedUtf8(Stream); }
void WriteInt32(int32_t Value, QIODevice &Stream);
// The same framings appended to bytes (their room reserved by the caller).
void AppendInt32(QByteArray &Out, int32_t Value);
void AppendSized(QByteArray &Out, const QByteArray &Data);
// Raises EInvalidFile when fewer than four bytes are left.
int32_t ReadInt32(QIODevice &Stream);
