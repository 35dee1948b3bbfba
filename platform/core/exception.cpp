/*
 * Throws the base class Exception itself, decoding the message as UTF-8.
 */
#include "platform/core/exception.h"

void RaiseException(const char *message) { throw Exception(QString::fromUtf8(message)); }
