// The program's error classes: every failure travels as one of these, carrying its text.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }
  // The class name as the top-level error box shows it.
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string FMessage;
};

class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EAssertionFailed"; }
};

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ERegistryException"; }
};

class EOSError : public Exception {
 public:
  EOSError(std::string message, std::uint32_t errorCode)
      : Exception(std::move(message)), ErrorCode(errorCode) {}
  const char* ClassName() const noexcept override { return "EOSError"; }
  std::uint32_t ErrorCode;
};

// The program file lies where others than the accounts trusted with a LocalSystem
// service can change it; the message names the path and why.
class EUnsafeLocation : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EUnsafeLocation"; }
};

// Returns format with each %s replaced by the next of texts, in order.
std::string FormatText(const std::string& format, std::initializer_list<std::string> texts);
