// Reading JSON the tool wrote with a parser nobody here wrote: nlohmann/json, in the process.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

// `text` parsed (strict: one value, strings of well-formed UTF-8 only). Text that is not JSON
// fails the test and gives a null value.
inline nlohmann::json ParsedJson(const std::string& text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    ADD_FAILURE() << "not JSON: " << e.what() << "\n" << text;
    return nullptr;
  }
}

// The values of `members` of each object of `list`, one line per object, separated by blanks:
// strings as they are, other values as JSON writes them.
inline std::string Columns(const nlohmann::json& list, const std::vector<std::string>& members) {
  std::string out;
  for (const nlohmann::json& item : list) {
    for (size_t i = 0; i < members.size(); ++i) {
      const nlohmann::json& value = item.at(members[i]);
      out += (i ? " " : "") + (value.is_string() ? value.get<std::string>() : value.dump());
    }
    out += "\n";
  }
  return out;
}
