#pragma once

// Bytes as a C string literal, for the messages of the fuzz targets.

#include <cstdio>
#include <string>
#include <string_view>

namespace fasplice::fuzz {

inline std::string shown(std::string_view bytes) {
  std::string text = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  return text + "\"";
}

}  // namespace fasplice::fuzz
