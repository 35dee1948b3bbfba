#pragma once
// TErrorCode: the numeric code of the library or system call that failed, carried beside the
// message by the exceptions that have one (the exception log writes it).

class TErrorCode {
public:
  explicit TErrorCode(int Code) : FErrorCode(Code) {}
  virtual ~TErrorCode() = default;
  int ErrorCode() const noexcept { return FErrorCode; }

private:
  int FErrorCode;
};
