#pragma once

// The plainest reading of FASTA bytes, line by line from the start, for the fuzz targets to hold
// the reader against. It shares no code with the reader.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fasplice::fuzz {

struct ModelRecord {
  std::string header_text;
  std::string residues;
  std::uint64_t header_line = 0;  // from 1
};

struct ModelFile {
  // The first non-blank line is not a header, or lines end in a carriage return alone.
  bool refused = false;
  std::vector<ModelRecord> records;
  // The `.fai` text that a scan must write beside the file, or nullopt where no index may be
  // written (a record without residues or with irregular lines, a repeated name, a sequence byte
  // outside visible ASCII, no records at all).
  std::optional<std::string> index_text;
};

namespace model_detail {

struct Line {
  std::string_view content;  // without its line end
  std::uint64_t end;         // offset of the byte after its line end
  std::uint64_t width;       // content and line end, a missing line feed counted as one
};

inline std::vector<Line> split_lines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    std::size_t line_feed = bytes.find('\n', begin);
    bool has_line_feed = line_feed != std::string_view::npos;
    std::size_t next = has_line_feed ? line_feed + 1 : bytes.size();
    std::string_view content = bytes.substr(begin, (has_line_feed ? line_feed : next) - begin);
    // "\r\n" ends a line, and so does a lone '\r' at the very end of the file.
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    lines.push_back({content, next, next - begin + (has_line_feed ? 0 : 1)});
    begin = next;
  }
  return lines;
}

inline bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The first word of a header text, leading white space skipped.
inline std::string name_of(std::string_view header_text) {
  std::size_t begin = 0;
  while (begin < header_text.size() && is_white_space(header_text[begin])) ++begin;
  std::size_t end = begin;
  while (end < header_text.size() && !is_white_space(header_text[end])) ++end;
  return std::string(header_text.substr(begin, end - begin));
}

// What an index needs to know of one record's lines.
struct RecordLines {
  std::uint64_t offset = 0;  // byte after the header line
  std::vector<Line> sequence_lines;
  bool blank_line_before_a_sequence_line = false;
};

// All sequence lines but the last have the first line's residues and width; the last has no
// more; no blank line stands among them.
inline bool regular(const RecordLines& record) {
  if (record.sequence_lines.empty() || record.blank_line_before_a_sequence_line) return false;
  const Line& first = record.sequence_lines.front();
  const Line& last = record.sequence_lines.back();
  for (std::size_t i = 0; i + 1 < record.sequence_lines.size(); ++i) {
    const Line& line = record.sequence_lines[i];
    if (line.content.size() != first.content.size() || line.width != first.width) return false;
  }
  return last.content.size() <= first.content.size() && last.width <= first.width;
}

inline bool visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x21 && c <= 0x7e; });
}

inline std::optional<std::string> index_text(const std::vector<ModelRecord>& records,
                                             const std::vector<RecordLines>& lines) {
  if (records.empty()) return std::nullopt;
  std::set<std::string> names;
  std::string text;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::string name = name_of(records[i].header_text);
    const auto& sequence_lines = lines[i].sequence_lines;
    const bool all_visible =
        std::all_of(sequence_lines.begin(), sequence_lines.end(),
                    [](const Line& line) { return visible_ascii(line.content); });
    if (!regular(lines[i]) || !all_visible || !names.insert(name).second) return std::nullopt;
    const Line& first = lines[i].sequence_lines.front();
    text += name + '\t' + std::to_string(records[i].residues.size()) + '\t' +
            std::to_string(lines[i].offset) + '\t' + std::to_string(first.content.size()) + '\t' +
            std::to_string(first.width) + '\n';
  }
  return text;
}

}  // namespace model_detail

inline ModelFile read_linearly(std::string_view bytes) {
  using namespace model_detail;
  ModelFile file;
  std::vector<RecordLines> record_lines;
  bool blank_line_pending = false;
  std::uint64_t line_number = 0;
  for (const Line& line : split_lines(bytes)) {
    ++line_number;
    if (line.content.empty()) {
      blank_line_pending = true;
    } else if (line.content.front() == '>') {
      file.records.push_back({std::string(line.content.substr(1)), "", line_number});
      record_lines.emplace_back().offset = line.end;
      blank_line_pending = false;
    } else if (file.records.empty()) {
      file.refused = true;
      return file;
    } else {
      // A carriage return is never a residue.
      for (char c : line.content) {
        if (c != '\r') file.records.back().residues += c;
      }
      record_lines.back().sequence_lines.push_back(line);
      if (blank_line_pending) record_lines.back().blank_line_before_a_sequence_line = true;
      blank_line_pending = false;
    }
  }
  // A header line that holds a carriage return and no sequence line after it: the file's lines
  // end in a carriage return alone.
  for (std::size_t i = 0; i < file.records.size(); ++i) {
    if (record_lines[i].sequence_lines.empty() &&
        file.records[i].header_text.find('\r') != std::string::npos) {
      file.refused = true;
      return file;
    }
  }
  file.index_text = index_text(file.records, record_lines);
  return file;
}

// A position of the command line as a cut point: negative counts back from the end, and the
// result is held to [0, length].
inline std::uint64_t cut_point(std::int64_t position, std::uint64_t length) {
  __int128 point = position < 0 ? static_cast<__int128>(length) + position : position;
  return static_cast<std::uint64_t>(std::clamp<__int128>(point, 0, length));
}

// Residues [0, start) of `input`, then `insert`, then residues [end, length) of `input`.
inline std::string splice_linearly(const std::string& input, const std::string& insert,
                                   std::int64_t start, std::int64_t end) {
  return input.substr(0, cut_point(start, input.size())) + insert +
         input.substr(cut_point(end, input.size()));
}

}  // namespace fasplice::fuzz
