#pragma once
// Text forms of typed XML values, shared by the node accessors.
//
// Floats: at most 6 significant digits (the double rounded correctly to 6 digits), "." as the
// decimal point, trailing zeros dropped, "0" for zero (also for -0), "-" for negatives. Fixed
// notation is used when the decimal exponent e of the rounded value lies in -5 <= e <= 5; beyond
// that the form is mantissa "E" exponent with the mantissa's trailing zeros dropped and a sign
// only for negative exponents: 1.5, 0.333333, 123457 (for 123456.7), 0.00001, 1E-6, 1.5E-6,
// 1E6, 1E20. NaN and infinities are written "NAN", "INF", "-INF".
// Integers: decimal. Hexadecimal: "$" and upper-case digits, at least the given count.
// Booleans: "true" and "false".
//
// Readers trim surrounding white space and answer false (the caller then uses its default) for
// anything they cannot read exactly: floats accept the C forms ("1.5", "-2e3", "1E20"), but a
// result that is not finite (NAN, INF, overflow) is refused; integers accept an optional sign and
// decimal digits within range, or "$"/"0x" and up to 8 (16 for 64-bit) hexadecimal digits taken
// as the bit pattern; booleans accept "true" and "false" in any letter case.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>

// UTF-8 to a string, keeping a byte-order mark at the start (QString::fromUtf8 drops it; in a
// name or value it is a character).
QString XmlFromUtf8(const char *Text, qsizetype Size);

QString XmlFloatToString(double Value);
QString XmlIntToString(int64_t Value);
QString XmlHexToString(uint64_t Value, int Digits);
QString XmlBoolToString(bool Value);

bool XmlStringToFloat(QStringView Text, double &Value);
bool XmlStringToInt32(QStringView Text, int32_t &Value);
bool XmlStringToInt64(QStringView Text, int64_t &Value);
bool XmlStringToBool(QStringView Text, bool &Value);

// Binary data as text. Encoders write no line breaks; decoders skip white space and raise
// EXmlError on any other character outside the alphabet or on a bad length.
QString XmlEncodeBase64(const QByteArray &Data);
QByteArray XmlDecodeBase64(QStringView Text);
// BinHex: two upper-case hexadecimal digits per byte.
QString XmlEncodeBinHex(const QByteArray &Data);
QByteArray XmlDecodeBinHex(QStringView Text);
