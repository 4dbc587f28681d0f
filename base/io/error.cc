/*
 * Builds the text of error messages and throws it as Error. The line helpers nest:
 * throw_line_error() calls line_message(), which calls file_line(), which quotes the path through
 * in_quotes() and append_escaped(). The text passed as `what` is added unescaped, so a caller
 * quotes outside values in it first.
 */
#include "base/io/error.h"

#include <cstring>

namespace fasplice {
namespace {

// The length of the UTF-8 sequence that `text` starts with, where it encodes a character that can
// be shown (no C1 control, no surrogate, no overlong form); 0 otherwise.
std::size_t shown_character_bytes(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t length = 0;
  char32_t smallest = 0;
  char32_t character = 0;
  // 0xc0 and 0xc1 are left out, as they could start only overlong forms. The smallest value is
  // 0xa0 rather than 0x80 to turn away C1 controls: c2 85 decodes to 0x85 and gives 0.
  if (byte(0) >= 0xc2 && byte(0) <= 0xdf) {
    length = 2, smallest = 0xa0, character = byte(0) & 0x1f;
  } else if (byte(0) >= 0xe0 && byte(0) <= 0xef) {
    length = 3, smallest = 0x800, character = byte(0) & 0x0f;
  } else if (byte(0) >= 0xf0 && byte(0) <= 0xf4) {
    length = 4, smallest = 0x10000, character = byte(0) & 0x07;
  } else {
    return 0;
  }
  // Keeps the loop from reading past the end of a sequence cut short.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    character = (character << 6) | (byte(i) & 0x3f);
  }
  const bool surrogate = character >= 0xd800 && character <= 0xdfff;
  return character < smallest || character > 0x10ffff || surrogate ? 0 : length;
}

void append_escaped(std::string_view text, std::string& out) {
  constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      if (byte == '\\') out += '\\';
      out += text[i++];
      continue;
    }
    if (const std::size_t length = shown_character_bytes(text.substr(i)); length > 0) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    // The bytes that C names by a letter, then the others by their value.
    constexpr std::string_view kNamed("\0\t\n\r", 4), kLetters = "0tnr";
    // kNamed is given its length because it begins with a NUL, which would otherwise end it at
    // once.
    if (const std::size_t named = kNamed.find(text[i]); named != std::string_view::npos) {
      out.append({'\\', kLetters[named]});
    } else {
      out.append({'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]});
    }
    // Moves on by one byte only, so the next is judged afresh: c3 28 becomes \xc3 and then a plain
    // parenthesis.
    ++i;
  }
}

}  // namespace

void throw_system_error(const std::string& what, int err) {
  throw Error(what + ": " + std::strerror(err));
}

std::string in_quotes(std::string_view text) { return in_quotes(text, text.size()); }

std::string in_quotes(std::string_view text, std::size_t limit) {
  std::string out(1, '\'');
  // The limit counts bytes before escaping, so the result can be longer, and a character cut in
  // two is shown as escapes: c3 a9 at limit 1 gives '\xc3...'.
  append_escaped(text.substr(0, limit), out);
  if (text.size() > limit) out.append("...");
  out += '\'';
  return out;
}

std::string numbered_line(std::uint64_t line_number) {
  return "line " + std::to_string(line_number);
}

std::string file_line(std::string_view path, std::uint64_t line_number) {
  return in_quotes(path).append(" ").append(numbered_line(line_number));
}

std::string line_message(std::string_view path, std::uint64_t line_number, std::string_view what) {
  return file_line(path, line_number).append(": ").append(what);
}

void throw_line_error(std::string_view path, std::uint64_t line_number, const std::string& what) {
  throw Error(line_message(path, line_number, what));
}

}  // namespace fasplice
