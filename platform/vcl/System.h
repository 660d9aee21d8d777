// Basic types of the platform layer: the 8-bit string and the exception family.
#pragma once

#include <stdexcept>
#include <string>

// The platform's 8-bit string. Compared byte by byte; no character-set conversion happens
// anywhere in the platform, so whatever bytes go in come back out.
using AnsiString = std::string;

// Base of every exception the platform raises. Message() is the whole human-readable text;
// messages about files have the form "<file>:<line>: <what>" or "<file>: <what>".
class Exception : public std::runtime_error {
 public:
  explicit Exception(const AnsiString& message) : std::runtime_error(message) {}
  AnsiString Message() const { return what(); }
};

// A file could not be read or written; the message names the path and the system's reason.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

// A stored form is malformed; the message names the file, the line and the offending word.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// A component was given an invalid or duplicate name, or an ownership rule was broken.
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

// A list index was out of range.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// A value, key or section name could not be stored in an INI file as given.
class EIniFileError : public Exception {
 public:
  using Exception::Exception;
};
