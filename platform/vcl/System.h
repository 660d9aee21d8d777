// Basic types of the platform layer: the 8-bit string, the case rule of names and the exception
// family.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// The platform's 8-bit string. Compared byte by byte; no character-set conversion happens
// anywhere in the platform, so whatever bytes go in come back out.
using AnsiString = std::string;

// `c` made capital when it is an ASCII letter a to z; every other byte, those of UTF-8 included,
// as it stands. Every name the platform compares (component, class, property, INI section and
// key) matches under this rule.
constexpr char UpCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Case-insensitive ASCII comparison, used for names throughout the model.
inline bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && UpCase(a[i]) != UpCase(b[i])) return false;
  return true;
}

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
