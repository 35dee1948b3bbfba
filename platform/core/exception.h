#pragma once
// The one base of every exception the program raises. Messages are fixed English texts.

#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
  explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}
  const QString &Message() const noexcept { return FMessage; }
  const char *what() const noexcept override { return FUtf8.c_str(); }

private:
  QString FMessage;
  std::string FUtf8;
};

// Declares a named exception class deriving from Base.
#define ORV_DECLARE_EXCEPTION(Name, Base)                                    \
  class Name : public Base {                                                 \
  public:                                                                    \
    using Base::Base;                                                        \
  }

ORV_DECLARE_EXCEPTION(EInvalidFile, Exception);
ORV_DECLARE_EXCEPTION(EFileNoExists, Exception);
ORV_DECLARE_EXCEPTION(EOptionsError, Exception);
ORV_DECLARE_EXCEPTION(EInvalidOperation, Exception);
ORV_DECLARE_EXCEPTION(EConvertError, Exception);

// Raises Name with a message given as a string literal.
[[noreturn]] void RaiseException(const char *message);
