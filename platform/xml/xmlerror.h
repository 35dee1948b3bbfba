#pragma once
// Errors of the XML layer. All derive from EInvalidFile, so a caller that refuses bad files in
// general catches these too.

#include "platform/core/exception.h"

// Base of every XML error; also raised for bad value texts that cannot be decoded (base64, BinHex).
ORV_DECLARE_EXCEPTION(EXmlError, EInvalidFile);
// The text encoding could not be parsed; the message names the line and column.
ORV_DECLARE_EXCEPTION(EXmlParseError, EXmlError);
// The binary encoding is malformed, truncated or of an unsupported version.
ORV_DECLARE_EXCEPTION(EBinaryXmlError, EXmlError);
