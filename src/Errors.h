#pragma once
#include <stdexcept>
#include <string>

/// A failure that carries the name of its kind, shown with its message
/// when it escapes the run ("EIniFileException: Unable to write to ...").
class Exception : public std::runtime_error {
 public:
  Exception(std::string className, const std::string& message)
      : std::runtime_error(message), class_name_(std::move(className)) {}
  const std::string& ClassName() const { return class_name_; }

 private:
  std::string class_name_;
};

class EIniFileException : public Exception {
 public:
  explicit EIniFileException(const std::string& message)
      : Exception("EIniFileException", message) {}
};

class ERegistryException : public Exception {
 public:
  explicit ERegistryException(const std::string& message)
      : Exception("ERegistryException", message) {}
};

class EOSError : public Exception {
 public:
  explicit EOSError(const std::string& message) : Exception("EOSError", message) {}
};

class EInOutError : public Exception {
 public:
  explicit EInOutError(const std::string& message) : Exception("EInOutError", message) {}
};

/// An all-or-nothing run that ended with nothing of it applied.
class EUpdateFailed : public Exception {
 public:
  explicit EUpdateFailed(const std::string& message) : Exception("EUpdateFailed", message) {}
};

/// An update script that this machine's trusted keys do not admit.
class ESignatureError : public Exception {
 public:
  explicit ESignatureError(const std::string& message) : Exception("ESignatureError", message) {}
};

/// "Kind: message" for any exception, as the failure report shows it.
std::string DescribeFailure(const std::exception& e);
