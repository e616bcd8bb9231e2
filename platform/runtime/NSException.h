// The platform's exception: one C++ type with a name and a reason. Code that must catch "the platform's
// exceptions" catches NSException and nothing else.
#pragma once

#include <exception>
#include <string>

class NSException : public std::exception {
 public:
  NSException(std::string name, std::string reason) : name_(std::move(name)), reason_(std::move(reason)) {
    what_ = name_ + ": " + reason_;
  }
  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }
  const char* what() const noexcept override { return what_.c_str(); }

  [[noreturn]] static void raise(std::string name, std::string reason) {
    throw NSException(std::move(name), std::move(reason));
  }

 private:
  std::string name_;
  std::string reason_;
  std::string what_;
};

inline constexpr const char* NSInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* NSInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char* NSInvalidUnarchiveOperationException = "NSInvalidUnarchiveOperationException";
inline constexpr const char* NSGenericException = "NSGenericException";
