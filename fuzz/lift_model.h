/*
 * Replays one edit of a sequence (cut [s, e), insert in its place) on the bytes of a GFF3, GTF or
 * BED annotation, and gives back the lifted text, the unmapped text, counts, or the message of the
 * first failure. Model::run detects the format, then lift_lines takes the lines in order: each
 * feature on the edited record is parsed to a half-open interval from 0, cut or moved by pieces()
 * and written with put() or held back with wait(). Positions go through one shared Map, and
 * failures travel as thrown Failure values to run. The output order relies on the input being
 * sorted by start.
 */
#pragma once

// A slow and plain reading of how the annotation lift moves features, written from its rules
// rather than its code, for the lift fuzz target to hold the real lift against: whole strings,
// every line split into all its columns, one feature at a time, nothing streamed or reused.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/io/error.h"

namespace fasplice::fuzz {

// At least one of `annotation` and `added` must be set, since run reads `added` without a check
// when there is no annotation. Positions count from 0 and the cut is half-open.
struct ModelLift {
  std::string record_name;
  std::uint64_t length = 0;     // L
  std::uint64_t cut_start = 0;  // s
  // When e lies before s, the residues [e, s) appear twice in the new sequence: once before the
  // insert and once after it. The Model constructor turns that into a longer insert with nothing
  // removed.
  std::uint64_t cut_end = 0;    // e, may lie before s
  std::uint64_t insert_length = 0;
  std::vector<std::string> fasta_records;  // the first is record_name
  // --partial stretch: parts (and BED blocks) stretch over an edit strictly inside them.
  bool stretch = false;
  // nullopt: not given.
  std::optional<std::string> annotation;
  std::string annotation_path;
  std::optional<std::string> added;
  std::string added_path;
};

// On failure `error` is set and the other fields keep what was gathered up to that point, so
// compare them only when `error` is empty.
struct ModelResult {
  std::optional<std::string> error;  // the message of a failed run
  std::string format;                // "GFF3", "GTF" or "BED"
  std::string lifted;
  std::string unmapped;
  // These count input lines, not output lines: a feature split in two adds one to `changed`.
  // `unmapped_lines` leaves out the '#' reason lines written beside the features.
  std::uint64_t unchanged = 0, shifted = 0, changed = 0, unmapped_lines = 0, added = 0;
};

namespace lift_model {

// Thrown by the parsing and checking helpers and by Model, and caught in Model::run, which moves
// the message into the result. Calling a helper outside run lets it escape.
struct Failure {
  std::string message;
};

struct AnnotationLine {
  std::string text;
  std::string ending;
  std::uint64_t number;
};

// Keeps text and line ending apart so that a line can be rebuilt with its own ending. "a\r\nb"
// gives "a" with "\r\n" and "b" with no ending. A '\r' counts as part of the ending only before a
// '\n'; at the end of the bytes it stays in the text. A final line feed starts no extra empty
// line.
inline std::vector<AnnotationLine> lines_of(const std::string& bytes) {
  std::vector<AnnotationLine> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t feed = bytes.find('\n', at);
    AnnotationLine line{{}, {}, lines.size() + 1};
    if (feed == std::string::npos) {
      line.text = bytes.substr(at);
      at = bytes.size();
    } else {
      line.text = bytes.substr(at, feed - at);
      if (!line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
        line.ending.push_back('\r');
      }
      line.ending.push_back('\n');
      at = feed + 1;
    }
    lines.push_back(line);
  }
  return lines;
}

// Empty parts are kept and there is at least one part, so the number of parts is the separators
// plus one: "a,,b" gives three, "" gives one empty part.
inline std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// A whole number of at most 19 digits, no larger than 2^62.
inline std::optional<std::uint64_t> number(const std::string& text) {
  // 19 digits reach at most 9999999999999999999, which fits in 64 bits, so the loop cannot
  // overflow. The later limit of 2^62 also lets callers add three such values, as lift_bed does
  // for a block's end, without wrapping.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > (std::uint64_t{1} << 62)) return std::nullopt;
  return value;
}

// The same test serves all three formats. "track" and "browser" must stand as whole words, so a
// sequence named "track1" still makes a feature line. Only an empty line counts as blank; one
// holding just spaces is taken as a feature and fails later.
inline bool is_feature(const std::string& text) {
  if (text.empty() || text[0] == '#') return false;
  for (std::string word : {"track", "browser"}) {
    if (text == word || text.starts_with(word + " ") || text.starts_with(word + "\t")) return false;
  }
  return true;
}

// A column as messages show it: its first 40 bytes, quoted.
inline std::string shown_column(const std::string& value) { return fasplice::in_quotes(value, 40); }

[[noreturn]] inline void fail_at(const std::string& path, std::uint64_t line, std::string what) {
  throw Failure{fasplice::line_message(path, line, what)};
}

// Lines without attributes leave the format open; an empty ninth column (GFF3 writes '.') makes
// it GTF where nothing else decides.
inline std::string detect(const std::string& path, const std::string& bytes) {
  int undecided = 0;
  bool empty_attributes = false;
  const auto open_format = [&] { return std::string(empty_attributes ? "GTF" : "GFF3"); };
  for (const AnnotationLine& line : lines_of(bytes)) {
    if (line.text.starts_with("##gff-version")) {
      // 13 is the length of "##gff-version". A version that does not start with 3 decides nothing:
      // the line begins with '#', so the scan goes on to the next one.
      std::string version = line.text.substr(13);
      while (!version.empty() && (version[0] == ' ' || version[0] == '\t')) version.erase(0, 1);
      if (version.starts_with("3")) return "GFF3";
    }
    if (!is_feature(line.text)) continue;
    const std::vector<std::string> columns = split(line.text, '\t');
    if (columns.size() >= 3 && number(columns[1]) && number(columns[2])) return "BED";
    if (columns.size() == 9 && number(columns[3]) && number(columns[4])) {
      // Whichever mark comes first decides, as the other may occur inside a value: "ID=a b" meets
      // '=' first and is GFF3, while gene_id "a=b" meets the space first and is GTF.
      const std::size_t mark = columns[8].find_first_of("= ");
      if (mark == std::string::npos) {
        if (columns[8].empty()) empty_attributes = true;
        // A column 9 with neither mark leaves the question open; after 1000 such lines the scan
        // settles for the default instead of reading on.
        if (++undecided == 1000) return open_format();
        continue;
      }
      return columns[8][mark] == '=' ? "GFF3" : "GTF";
    }
    // Once a nine-column line has been seen, a malformed line no longer fails here. The format is
    // returned and the parser reports that line with a more exact message.
    if (undecided > 0) return open_format();
    fail_at(path, line.number,
            "cannot tell the format: expected a GFF3 or GTF line (9 tab-separated columns, "
            "start and end in columns 4 and 5) or a BED line (tab-separated chrom, start, end)");
  }
  if (undecided > 0) return open_format();
  throw Failure{fasplice::in_quotes(path) +
                " holds no feature line: cannot tell its format (GFF3, GTF or BED)"};
}

inline std::uint64_t position(const std::string& column, const std::string& what,
                              const std::string& path, std::uint64_t line) {
  const auto value = number(column);
  if (!value)
    fail_at(path, line, "the " + what + " " + shown_column(column) + " is not a whole number");
  return *value;
}

struct Gff {
  std::vector<std::string> columns;
  std::uint64_t start, end;
};

// The order of the checks decides which message a line with several faults gets, so moving one
// changes the result. Start and end stay as written in the file, from 1 and inclusive, with 1 <=
// start <= end; lift_gff subtracts 1 from the start to get a half-open interval, which is then
// never empty.
inline Gff parse_gff(const AnnotationLine& line, const std::string& path) {
  Gff gff{split(line.text, '\t'), 0, 0};
  const std::vector<std::string>& c = gff.columns;
  if (c.size() < 9) {
    fail_at(path, line.number,
            "expected 9 tab-separated columns, found " + std::to_string(c.size()));
  }
  if (c.size() > 9) fail_at(path, line.number, "expected 9 tab-separated columns, found more");
  const std::uint64_t start = position(c[3], "start", path, line.number);
  const std::uint64_t end = position(c[4], "end", path, line.number);
  if (start == 0) fail_at(path, line.number, "the start is 0: positions count from 1");
  if (end < start) {
    fail_at(path, line.number,
            "the end " + std::to_string(end) + " is before the start " + std::to_string(start));
  }
  if (c[6] != "+" && c[6] != "-" && c[6] != "." && c[6] != "?") {
    fail_at(path, line.number, "the strand " + shown_column(c[6]) + " is not +, -, . or ?");
  }
  if (c[7] != "0" && c[7] != "1" && c[7] != "2" && c[7] != ".") {
    fail_at(path, line.number, "the phase " + shown_column(c[7]) + " is not 0, 1, 2 or .");
  }
  gff.start = start;
  gff.end = end;
  return gff;
}

struct Bed {
  std::vector<std::string> columns;  // all of them
  std::uint64_t start, end;
};

// BED positions are already half-open from 0, so start may be 0 and may equal end, which gives an
// empty interval. Columns after the third are not checked here; lift_bed reads the block columns
// and thick_part the thick ones.
inline Bed parse_bed(const AnnotationLine& line, const std::string& path) {
  Bed bed{split(line.text, '\t'), 0, 0};
  const std::vector<std::string>& c = bed.columns;
  if (c.size() < 3) {
    fail_at(path, line.number,
            "expected at least 3 tab-separated columns (chrom, start, end), found " +
                std::to_string(c.size()));
  }
  const std::uint64_t start = position(c[1], "start", path, line.number);
  const std::uint64_t end = position(c[2], "end", path, line.number);
  if (end < start) {
    fail_at(path, line.number,
            "the end " + std::to_string(end) + " is before the start " + std::to_string(start));
  }
  bed.start = start;
  bed.end = end;
  return bed;
}

inline std::string joined(const std::vector<std::string>& columns) {
  std::string text;
  for (std::size_t i = 0; i < columns.size(); ++i) text += (i > 0 ? "\t" : "") + columns[i];
  return text;
}

inline bool same_ignoring_case(const std::string& left, const std::string& right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(left[i])) !=
        std::tolower(static_cast<unsigned char>(right[i]))) {
      return false;
    }
  }
  return true;
}

inline bool is_structure_part(const std::string& type) {
  for (std::string part : {"exon", "CDS", "UTR", "five_prime_UTR", "three_prime_UTR", "5UTR",
                           "3UTR", "start_codon", "stop_codon", "Selenocysteine", "coding_exon",
                           "noncoding_exon", "stop_codon_redefined_as_selenocysteine"}) {
    if (same_ignoring_case(type, part)) return true;
  }
  return false;
}

// Appends to what is there instead of replacing it. In GFF3 an existing lift_change gains a value:
// "ID=a;lift_change=split;Name=b" with "trimmed" becomes "ID=a;lift_change=split,trimmed;Name=b".
// In GTF a further pair is added at the end, even if one is there already. An empty column or "."
// is replaced by the new attribute alone.
inline std::string with_change(const std::string& attributes, const std::string& change, bool gtf) {
  const bool none = attributes.empty() || attributes == ".";
  if (gtf) {
    std::string kept = attributes;
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    std::string text = none ? "" : kept + (kept.ends_with(';') ? " " : "; ");
    return text + "lift_change \"" + change + "\";";
  }
  if (none) return "lift_change=" + change;
  std::size_t pair_start = 0;
  while (pair_start <= attributes.size()) {
    std::size_t pair_end = attributes.find(';', pair_start);
    if (pair_end == std::string::npos) pair_end = attributes.size();
    std::size_t key = pair_start;
    while (key < pair_end && attributes[key] == ' ') ++key;
    // 12 is the length of "lift_change=". The key must begin its pair, after any spaces, so a
    // longer key that merely ends in the same letters does not match.
    if (attributes.compare(key, 12, "lift_change=") == 0 && key + 12 <= pair_end) {
      return attributes.substr(0, pair_end) + "," + change + attributes.substr(pair_end);
    }
    pair_start = pair_end + 1;
  }
  return attributes + (attributes.ends_with(';') ? "" : ";") + "lift_change=" + change;
}

// The edit as the lift sees it: [s, e) removed (e >= s), `inserted` residues in its place.
struct Map {
  // The constructor of Model keeps s <= e. Example used below: s = 10, e = 14, inserted = 6, so
  // positions from 14 on move by +2.
  std::uint64_t s, e, inserted;
  // As many residues put in as removed: every position stays where it is.
  bool substitution() const { return e > s && e - s == inserted; }
  // Valid for p >= e only; a smaller p would wrap, as the subtraction is unsigned. In the example
  // 20 becomes 20 - 14 + 10 + 6 = 22.
  std::uint64_t moved(std::uint64_t p) const { return p - e + s + inserted; }
  // A start inside the cut goes to the first residue after the insert: 12 becomes 16. A start at s
  // of a pure insertion moves behind the insert too, because then p >= e.
  std::uint64_t start_of(std::uint64_t p) const {
    return substitution() || p < s ? p : p >= e ? moved(p) : s + inserted;
  }
  // The mirror of start_of: an end inside the cut falls back to s, so 12 becomes 10. An end equal
  // to e also gives s, because its last residue was removed, and an end at s does not move.
  std::uint64_t end_of(std::uint64_t p) const {
    return substitution() || p <= s ? p : p > e ? moved(p) : s;
  }
};

struct Piece {
  std::uint64_t a, b;
  std::uint64_t lost_left, lost_right;  // old residues gone on each side of the piece
};

// The parts that remain of [a, b): none, one, or two for a split. `split` asks for two parts
// where the edit lies strictly inside; otherwise the part stretches over the insert.
// A deletion strictly inside a part shrinks it: one part.
inline std::vector<Piece> pieces(const Map& m, std::uint64_t a, std::uint64_t b, bool split) {
  // Ends at s or starts at e only touch the edit, so these two tests must come first. What passes
  // them overlaps the cut or, for a pure insertion, has the insertion point strictly inside.
  if (b <= m.s || m.substitution()) return {{a, b, 0, 0}};
  if (a >= m.e) return {{m.moved(a), m.moved(b), 0, 0}};
  const bool left = a<m.s, right = b> m.e;
  // The cut covers the whole interval, so nothing of it remains and callers treat it as deleted.
  if (!left && !right) return {};
  if (left && right) {
    if (!split || m.inserted == 0) return {{a, m.moved(b), 0, 0}};
    // With s = 10, e = 14, 6 inserted, [5, 20) gives [5, 10) and [16, 22). The first lost 20 - 10
    // = 10 old residues on its right, the second 14 - 5 = 9 on its left: residues kept by the
    // other part count as lost, since the phase of each part depends on all that came before it.
    return {{a, m.s, 0, b - m.s}, {m.s + m.inserted, m.moved(b), m.e - a, 0}};
  }
  if (left) return {{a, m.s, 0, b - m.s}};
  return {{m.s + m.inserted, m.moved(b), m.e - a, 0}};
}

// The phase is the number of bases to skip before the next whole codon, so each residue lost ahead
// of the part lowers it by one, modulo 3. Phase 0 with 2 lost gives (0 + 3 - 2) % 3 = 1. Adding 3
// keeps the unsigned value from wrapping. "." is handed back as it is.
inline std::string phase_after(const std::string& phase, std::uint64_t lost) {
  if (phase != "0" && phase != "1" && phase != "2") return phase;
  const std::uint64_t old = static_cast<std::uint64_t>(phase[0] - '0');
  return std::to_string((old + 3 - lost % 3) % 3);
}

// One trailing comma is allowed, so "5,6," holds two values. `ok` is only ever set to false, which
// lets the caller share one flag over several lists. A bad item still takes a place in the list,
// as 0.
inline std::vector<std::uint64_t> list_of(std::string text, bool& ok) {
  std::vector<std::uint64_t> values;
  if (text.ends_with(',')) text.pop_back();
  if (text.empty()) return values;
  for (const std::string& part : split(text, ',')) {
    const auto value = number(part);
    if (!value) ok = false;
    values.push_back(value.value_or(0));
  }
  return values;
}

// False when the columns are missing, unreadable or not within the interval. The outputs are then
// left alone and callers keep columns 7 and 8 as written, so an odd thick part does not fail the
// line.
inline bool thick_part(const Bed& bed, std::uint64_t& start, std::uint64_t& end) {
  if (bed.columns.size() < 8) return false;
  const auto ts = number(bed.columns[6]), te = number(bed.columns[7]);
  if (!ts || !te || *ts < bed.start || *te < *ts || *te > bed.end) return false;
  start = *ts;
  end = *te;
  return true;
}

// The value of GTF attribute `key`: the pairs of the column split at ';', each without its
// leading spaces, "key value" with the value's spaces around it and one pair of quotes around it
// removed; "" where no pair holds the key.
inline std::string gtf_attribute(const std::string& attributes, const std::string& key) {
  for (std::string pair : split(attributes, ';')) {
    while (!pair.empty() && pair[0] == ' ') pair.erase(0, 1);
    // Requiring a space right after the key keeps "gene_id" from matching "gene_id2". The first
    // pair that matches gives the answer, even when its value is empty.
    if (pair.size() <= key.size() || !pair.starts_with(key) || pair[key.size()] != ' ') continue;
    std::string value = pair.substr(key.size() + 1);
    while (!value.empty() && value[0] == ' ') value.erase(0, 1);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return "";
}

// Where a GTF ID was met: its strand and line.
struct IdLocus {
  char strand;
  std::uint64_t line;
};

class Model {
 public:
  // Normalizes the cut so that the rest can rely on s <= e. With s = 10, e = 7 and an insert of 5,
  // the map becomes s = e = 10 with 5 + 3 = 8 inserted; for L = 100 the new length is 10 + 5 + 100
  // - 7 = 108. The model keeps a reference to `lift`, which must outlive it.
  explicit Model(const ModelLift& lift)
      : lift_(lift),
        map_{lift.cut_start, std::max(lift.cut_start, lift.cut_end),
             lift.insert_length + lift.cut_start - std::min(lift.cut_start, lift.cut_end)},
        new_length_(lift.cut_start + lift.insert_length + lift.length - lift.cut_end) {}

  ModelResult run() {
    try {
      result_.format = detect(lift_.annotation ? lift_.annotation_path : lift_.added_path,
                              lift_.annotation ? *lift_.annotation : *lift_.added);
      if (lift_.annotation && lift_.added) {
        const std::string added_format = detect(lift_.added_path, *lift_.added);
        if (added_format != result_.format) {
          throw Failure{fasplice::in_quotes(lift_.added_path) + " is " + added_format +
                        " but the annotation " + fasplice::in_quotes(lift_.annotation_path) +
                        " is " + result_.format +
                        ": added features must be in the annotation's format"};
        }
      }
      if (!lift_.annotation) {
        if (result_.format == "GFF3") result_.lifted = "##gff-version 3\n";
        write_added();
      } else {
        // The IDs must be collected before the first annotation line is lifted, because
        // check_reserved compares each line with the full set.
        if (gtf() && lift_.added) reserve_added_ids();
        lift_lines();
        // Tested only after the whole pass, since the message lists the record names met on the
        // way. A malformed line or any other failure during the pass is therefore reported first.
        if (!first_record_seen_) throw Failure{no_first_record_message()};
      }
    } catch (const Failure& failure) {
      result_.error = failure.message;
    }
    return result_;
  }

 private:
  bool gff3() const { return result_.format == "GFF3"; }
  bool bed() const { return result_.format == "BED"; }
  bool gtf() const { return result_.format == "GTF"; }

  // The gene_id and transcript_id values of the added features' lines of nine columns: no line
  // of the annotation that is lifted may hold them.
  void reserve_added_ids() {
    for (const AnnotationLine& line : lines_of(*lift_.added)) {
      if (!is_feature(line.text)) continue;
      const std::vector<std::string> columns = split(line.text, '\t');
      if (columns.size() != 9) continue;
      for (const char* key : {"gene_id", "transcript_id"}) {
        const std::string id = gtf_attribute(columns[8], key);
        if (!id.empty()) added_ids_.insert(id);
      }
    }
  }

  // The two name attributes are compared with the added IDs as well, though names of the added
  // features are not themselves collected.
  void check_reserved(const Gff& parsed, std::uint64_t number) const {
    for (const char* key : {"gene_id", "transcript_id", "gene_name", "transcript_name"}) {
      const std::string value = gtf_attribute(parsed.columns[8], key);
      if (!value.empty() && added_ids_.contains(value)) {
        fail_at(lift_.annotation_path, number,
                std::string(key) + " " + fasplice::in_quotes(value) +
                    " is used here already, and the added features of insert '' in " +
                    fasplice::in_quotes(lift_.added_path) +
                    " would use it too: two loci would share it");
      }
    }
  }

  // Every exon carries both IDs; lines in a row of the annotation that share an ID share their
  // strand (one record here); IDs of the added features keep the strand they were first met on.
  void check_ids(const Gff& parsed, const std::string& path, std::uint64_t number, bool added) {
    const std::string gene = gtf_attribute(parsed.columns[8], "gene_id");
    const std::string transcript = gtf_attribute(parsed.columns[8], "transcript_id");
    if (parsed.columns[2] == "exon" && (gene.empty() || transcript.empty())) {
      fail_at(path, number,
              std::string("the exon carries no ") + (gene.empty() ? "gene_id" : "transcript_id") +
                  ": index builders need both on every exon");
    }
    const char strand = parsed.columns[6][0];
    const std::pair<const char*, const std::string*> ids[] = {{"gene_id", &gene},
                                                              {"transcript_id", &transcript}};
    for (const auto& [key, id] : ids) {
      if (id->empty()) continue;
      std::map<std::string, IdLocus>& met = added ? added_ids_met_[key] : last_id_[key];
      if (!added && !met.contains(*id)) met.clear();  // only the last one counts
      const auto [found, first] = met.try_emplace(*id, IdLocus{strand, number});
      // The strands are compared as characters, so "." against "+" is a conflict too. try_emplace
      // keeps the first strand and line, which the message then points to.
      if (first || found->second.strand == strand) continue;
      const std::string here = "record " + fasplice::in_quotes(lift_.record_name) + ", strand ";
      fail_at(path, number,
              std::string(key) + " " + fasplice::in_quotes(*id) + " names two loci (" + here +
                  strand + " against " + here + found->second.strand + "; the other at " +
                  fasplice::file_line(path, found->second.line) + "): every " + key +
                  " must name one");
    }
  }

  // Must be asked before is_feature: a line starting with '>' would otherwise pass as a feature.
  bool starts_sequences(const std::string& text) const {
    return gff3() && (text.starts_with("##FASTA") || text.starts_with(">"));
  }

  static std::string first_column(const std::string& text) {
    return text.substr(0, text.find('\t'));
  }

  // Index of the line before which the added features go; the number of lines for the end.
  std::size_t added_place(const std::vector<AnnotationLine>& lines) const {
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < lines.size() && !starts_sequences(lines[i].text); ++i) {
      if (!is_feature(lines[i].text) || first_column(lines[i].text) != lift_.record_name) continue;
      const std::vector<std::string> columns = split(lines[i].text, '\t');
      std::optional<std::uint64_t> start;
      if (bed() && columns.size() > 1) start = number(columns[1]);
      if (!bed() && columns.size() > 3) {
        start = number(columns[3]);
        // GFF3 and GTF starts count from 1, so they are lowered by one to compare with cut_start.
        // A start of 0 is dropped first, since lowering it would wrap to a huge value.
        if (start == 0u) start.reset();
        if (start) --*start;
      }
      if (start && *start >= lift_.cut_start) return i;
      last = i;
    }
    return last ? *last + 1 : lines.size();
  }

  void lift_lines() {
    const std::vector<AnnotationLine> lines = lines_of(*lift_.annotation);
    const std::size_t place = lift_.added ? added_place(lines) : lines.size();
    bool added_written = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const AnnotationLine& line = lines[i];
      // Comes before the test for sequences, so that added features whose place is right at the
      // "##FASTA" line are still written before the loop ends there.
      if (i == place) {
        write_added();
        added_written = true;
      }
      if (starts_sequences(line.text)) {
        result_.unmapped += "#Sequences from line " + std::to_string(line.number) + " of " +
                            fasplice::in_quotes(lift_.annotation_path) +
                            " on are not carried over: they are the old ones\n";
        break;
      }
      // A comment, a directive (GFF3's "###": no later line refers to an earlier one) or a blank
      // line: the waiting lines go before it.
      if (!is_feature(line.text)) release(kEverything);
      lift_line(line);
    }
    // Covers a place equal to the number of lines, which the loop index never reaches, and a loop
    // that stopped at sequences before its place.
    if (!added_written) write_added();
    release(kEverything);
  }

  // The lifted file in the order of the new starts (from 0), where the annotation is in the
  // order of its starts: a line goes out once no line still to come may start before it, after
  // the waiting lines that start at or before it; else it waits until a later line of the
  // record shows that none after it can (see lift_line). The parts of a feature after its first
  // wait, and so does a BED line whose first block the edit removes.
  void put(std::uint64_t start, const std::string& text) {
    release(start);
    end_open_line();
    result_.lifted += text;
  }
  // Only the annotation's last line may lack its line feed: a line after it starts with one.
  void end_open_line() {
    if (!result_.lifted.empty() && result_.lifted.back() != '\n') result_.lifted += '\n';
  }
  void wait(std::uint64_t start, const std::string& text) {
    waiting_.push_back({start, waiting_order_++, text});
  }
  // Writes out the waiting lines that start at or before `through`, by start, then by order.
  void release(std::uint64_t through) {
    std::sort(waiting_.begin(), waiting_.end(), [](const Waiting& x, const Waiting& y) {
      return x.start != y.start ? x.start < y.start : x.order < y.order;
    });
    std::size_t out = 0;
    for (; out < waiting_.size() && waiting_[out].start <= through; ++out) {
      end_open_line();
      result_.lifted += waiting_[out].text;
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(out));
  }

  void lift_line(const AnnotationLine& line) {
    if (!is_feature(line.text)) {
      if (gff3() && line.text.starts_with("##sequence-region")) {
        sequence_region(line);
      } else {
        result_.lifted += line.text + line.ending;
      }
      return;
    }
    // Checked before the record name, so a line without tabs fails whatever record it may belong
    // to. The other columns of lines on other records are not checked; they go to the unmapped
    // text as they are.
    if (line.text.find('\t') == std::string::npos) {
      fail_at(lift_.annotation_path, line.number, "expected tab-separated columns, found no tab");
    }
    const std::string seqid = first_column(line.text);
    if (seqid != lift_.record_name) {
      note_name(seqid);
      const bool in_fasta = std::find(lift_.fasta_records.begin(), lift_.fasta_records.end(),
                                      seqid) != lift_.fasta_records.end();
      unmap(in_fasta ? "#Record replaced in new by the spliced sequence\n"
                     : "#Record not in the FASTA input\n",
            line);
      return;
    }
    first_record_seen_ = true;
    // The lift functions set `removed` and return before they write, so the length of the output
    // must be the same afterwards. A difference means an error in the model itself.
    const std::size_t before = result_.lifted.size();
    bool removed = false, shifted = false, unchanged = false;
    if (bed()) {
      const Bed parsed = parse_bed(line, lift_.annotation_path);
      check_within_record(parsed.end, line.number);
      lift_bed(parsed, line, removed, shifted, unchanged);
    } else {
      const Gff parsed = parse_gff(line, lift_.annotation_path);
      if (gtf()) check_reserved(parsed, line.number);
      check_within_record(parsed.end, line.number);
      if (gtf()) check_ids(parsed, lift_.annotation_path, line.number, false);
      lift_gff(parsed, line, removed, shifted, unchanged);
    }
    // Each lifted line ends in one of these outcomes. When none of the three flags is set, the
    // edit touched the feature and it counts as changed.
    if (removed) {
      if (result_.lifted.size() != before) throw Failure{"model: a removed line wrote output"};
      unmap("#Deleted in new\n", line);
    } else if (unchanged) {
      ++result_.unchanged;
    } else if (shifted) {
      ++result_.shifted;
    } else {
      ++result_.changed;
    }
    // No later line starts before this one's start goes.
    const std::string start_column = split(line.text, '\t')[bed() ? 1 : 3];
    // Uses the lifted old start rather than the start written, because later lines are sorted by
    // old start. For a line starting in the cut this is s + inserted, the earliest place a later
    // line can go. The start was parsed above, so number() has a value here.
    release(map_.start_of(*number(start_column) - (bed() ? 0 : 1)));
  }

  // Testing the end is enough, as the parsers have ensured that the start is not after it.
  void check_within_record(std::uint64_t end, std::uint64_t number) const {
    if (end > lift_.length) {
      fail_at(lift_.annotation_path, number,
              "the feature ends at " + std::to_string(end) + ", past the end of record " +
                  fasplice::in_quotes(lift_.record_name) + " (" + std::to_string(lift_.length) +
                  " residues): the annotation does not describe this sequence");
    }
  }

  // The line gets a plain line feed whatever its own ending was, so a "\r\n" is not kept in the
  // unmapped text.
  void unmap(const std::string& reason, const AnnotationLine& line) {
    ++result_.unmapped_lines;
    result_.unmapped += reason + line.text + "\n";
  }

  void note_name(const std::string& name) {
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
  }

  // The names appear in the order first met, at most five of them. They come from feature lines
  // and from readable "##sequence-region" directives.
  std::string no_first_record_message() const {
    std::string message = fasplice::in_quotes(lift_.annotation_path) +
                          " names no feature on record " + fasplice::in_quotes(lift_.record_name) +
                          ", the first record of the FASTA input; ";
    if (names_.empty()) return message + "it holds no feature line";
    message += "the records it names are ";
    for (std::size_t i = 0; i < names_.size() && i < 5; ++i) {
      message.append(i > 0 ? ", " : "").append(fasplice::in_quotes(names_[i]));
    }
    return message + (names_.size() > 5 ? " and more" : "");
  }

  void sequence_region(const AnnotationLine& line) {
    std::vector<std::string> words;
    std::string word;
    // The space added at the end closes the last word, so no extra step is needed after the loop.
    for (char c : line.text + " ") {
      if (c == ' ' || c == '\t') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    std::optional<std::uint64_t> start, end;
    if (words.size() >= 4) {
      start = number(words[2]);
      end = number(words[3]);
    }
    // An end one below the start is accepted as an empty region. Writing it as end + 1 >= start
    // avoids subtracting from an unsigned start; the end is at most 2^62, so the addition cannot
    // overflow.
    const bool readable = start && end && *start >= 1 && *end + 1 >= *start;
    if (readable && words[1] != lift_.record_name) note_name(words[1]);
    const bool first = readable && words[1] == lift_.record_name;
    const bool in_fasta =
        readable && std::find(lift_.fasta_records.begin(), lift_.fasta_records.end(), words[1]) !=
                        lift_.fasta_records.end();
    if (!in_fasta) {
      result_.lifted += line.text + line.ending;
      return;
    }
    std::uint64_t new_start = 1, new_end = new_length_;
    // A region over the whole first record simply takes the new length. A partial one is mapped
    // end by end: with s = 10, e = 14 and 6 inserted, 12..13 gives start 17 but end 10, and the
    // maximum raises the end to 16, so a region inside the cut becomes an empty one.
    if (first && !(*start == 1 && *end == lift_.length)) {
      new_start = map_.start_of(*start - 1) + 1;
      new_end = std::max(map_.end_of(*end), new_start - 1);
    }
    result_.lifted += "##sequence-region " + words[1] + " " + std::to_string(new_start) + " " +
                      std::to_string(new_end) + line.ending;
  }

  // Takes a half-open interval from 0 and writes it from 1 with an inclusive end: [16, 22) becomes
  // 17 and 22. An empty `change` leaves column 9 as it was.
  std::string gff_text(const Gff& gff, const std::string& seqid, std::uint64_t a, std::uint64_t b,
                       const std::string& phase, const std::string& change) const {
    std::vector<std::string> columns = gff.columns;
    columns[0] = seqid;
    columns[3] = std::to_string(a + 1);
    columns[4] = std::to_string(b);
    columns[7] = phase;
    if (!change.empty()) columns[8] = with_change(columns[8], change, result_.format == "GTF");
    return joined(columns);
  }

  void lift_gff(const Gff& gff, const AnnotationLine& line, bool& removed, bool& shifted,
                bool& unchanged) {
    const std::uint64_t a = gff.start - 1, b = gff.end;
    const std::string& phase = gff.columns[7];
    // A "region" feature over the whole record describes the record itself, so it grows or shrinks
    // to the full new length, even where the general rules would trim it. It is marked
    // "contains_edit" for any edit, and counts as deleted only when nothing of the record is left.
    if (a == 0 && b == lift_.length && same_ignoring_case(gff.columns[2], "region")) {
      if (new_length_ == 0) {
        removed = true;
        return;
      }
      put(0, gff_text(gff, gff.columns[0], 0, new_length_, phase, "contains_edit") + line.ending);
      return;
    }
    // For a pure insertion s equals e, so this is true only when the insertion point lies strictly
    // inside the feature. A substitution moves nothing, so under one a feature clear of the edit
    // is unchanged on either side of it.
    const bool over_edit = a < map_.e && b > map_.s;
    if (b <= map_.s || (map_.substitution() && !over_edit)) {
      unchanged = true;
      put(a, line.text + line.ending);
      return;
    }
    const std::vector<Piece> parts =
        pieces(map_, a, b, is_structure_part(gff.columns[2]) && !lift_.stretch);
    if (parts.empty()) {
      removed = true;
      return;
    }
    shifted = a >= map_.e;
    std::string change = shifted ? "" : parts.size() == 2 ? "split" : "trimmed";
    // One part left can mean a trimmed end or an edit wholly inside. The second case covers
    // stretched features, deletions strictly inside, and features that meet a substitution, which
    // pieces() returns whole.
    if (!shifted && parts.size() == 1 && ((a < map_.s && b > map_.e) || map_.substitution())) {
      change = "contains_edit";
    }
    // The residues of its lines against its old length (a stretched CDS may have more).
    std::uint64_t kept = 0;
    for (const Piece& part : parts) kept += part.b - part.a;
    // The difference is taken from the larger value because the lengths are unsigned. A stretched
    // CDS [5, 20) that becomes [5, 22) has 17 - 15 = 2 more residues; 2 is no multiple of 3, so it
    // is marked "contains_edit,frameshift".
    const std::uint64_t length_change = kept > b - a ? kept - (b - a) : b - a - kept;
    if (lift_.stretch && !shifted && same_ignoring_case(gff.columns[2], "CDS") &&
        length_change % 3 != 0) {
      change += ",frameshift";
    }
    // The phase is counted from the end where translation begins, which is the right end on the
    // minus strand. So [5, 12) trimmed to [5, 10) with phase 0 gets phase 1 on minus, for 2
    // residues lost on the right, and keeps 0 on plus.
    const bool minus = gff.columns[6] == "-";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const Piece& part = parts[i];
      // Each part ends its line; the line end of the last line of the file, if none, only the last.
      const std::string ending = i + 1 < parts.size() && line.ending.empty() ? "\n" : line.ending;
      const std::string text =
          gff_text(gff, gff.columns[0], part.a, part.b,
                   phase_after(phase, minus ? part.lost_right : part.lost_left), change) +
          ending;
      if (i == 0) {
        put(part.a, text);
      } else {
        wait(part.a, text);
      }
    }
  }

  void lift_bed(const Bed& bed, const AnnotationLine& line, bool& removed, bool& shifted,
                bool& unchanged) {
    struct Range {
      std::uint64_t a, b;
    };
    std::optional<std::vector<Range>> blocks;
    // Blocks are parsed and checked before the early return for unchanged lines, so a bad block
    // list fails even when the edit does not reach the line. Fewer than 12 columns means no
    // blocks, and the interval is lifted as one piece.
    if (bed.columns.size() >= 12) {
      bool ok = true;
      const auto count = number(bed.columns[9]);
      const std::vector<std::uint64_t> sizes = list_of(bed.columns[10], ok);
      const std::vector<std::uint64_t> starts = list_of(bed.columns[11], ok);
      if (!ok || !count || sizes.size() != *count || starts.size() != *count) {
        fail_at(lift_.annotation_path, line.number,
                "columns 10 to 12 are not a block count and that many comma-separated block "
                "sizes and starts");
      }
      blocks.emplace();
      for (std::size_t i = 0; i < *count; ++i) {
        const Range block{bed.start + starts[i], bed.start + starts[i] + sizes[i]};
        // Blocks must come in order and may touch but not overlap. Lifting relies on this when it
        // takes the new interval from the first and last remaining block.
        if (block.b > bed.end || (i > 0 && block.a < blocks->back().b)) {
          fail_at(lift_.annotation_path, line.number,
                  "block " + std::to_string(i + 1) +
                      " overlaps the one before it or runs past the end of the interval");
        }
        blocks->push_back(block);
      }
    }
    // A substitution leaves every BED line as it is, also one that covers the edit, because no
    // position changes. lift_gff differs here: it marks and counts such a feature as changed.
    if (bed.end <= map_.s || map_.substitution()) {
      unchanged = true;
      put(bed.start, line.text + line.ending);
      return;
    }
    std::vector<std::string> columns = bed.columns;
    Range interval{};
    if (blocks) {
      std::vector<Range> lifted;
      for (const Range& block : *blocks) {
        for (const Piece& part : pieces(map_, block.a, block.b, !lift_.stretch)) {
          lifted.push_back({part.a, part.b});
        }
      }
      if (lifted.empty()) {
        removed = true;
        return;
      }
      // The interval follows the blocks that remain, and the block starts are rewritten relative
      // to it. A single block [5, 20) split into [5, 10) and [16, 22) gives count 2, sizes 5,6 and
      // starts 0,11.
      interval = {lifted.front().a, lifted.back().b};
      // The trailing comma of the size column decides the form of both lists.
      const bool comma = bed.columns[10].ends_with(',');
      std::string sizes, starts;
      for (std::size_t i = 0; i < lifted.size(); ++i) {
        const std::string separator = i + 1 < lifted.size() || comma ? "," : "";
        sizes += std::to_string(lifted[i].b - lifted[i].a) + separator;
        starts += std::to_string(lifted[i].a - interval.a) + separator;
      }
      columns[9] = std::to_string(lifted.size());
      columns[10] = sizes;
      columns[11] = starts;
    } else {
      // Without a split, pieces() returns at most one part, so parts[0] is all there is.
      const std::vector<Piece> parts = pieces(map_, bed.start, bed.end, false);
      if (parts.empty()) {
        removed = true;
        return;
      }
      interval = {parts[0].a, parts[0].b};
    }
    std::uint64_t thick_start = 0, thick_end = 0;
    if (thick_part(bed, thick_start, thick_end)) {
      const std::vector<Piece> parts = pieces(map_, thick_start, thick_end, false);
      // A thick part that was removed becomes an empty one at the new start. The clamps keep the
      // rest inside the interval, which may have shrunk when outer blocks were removed; thick.b is
      // clamped from thick.a up so that the end never falls before the start.
      Range thick = parts.empty() ? Range{interval.a, interval.a} : Range{parts[0].a, parts[0].b};
      thick.a = std::clamp(thick.a, interval.a, interval.b);
      thick.b = std::clamp(thick.b, thick.a, interval.b);
      columns[6] = std::to_string(thick.a);
      columns[7] = std::to_string(thick.b);
    }
    columns[1] = std::to_string(interval.a);
    columns[2] = std::to_string(interval.b);
    shifted = bed.start >= map_.e;
    // Met by the edit (not only moved by it), its first block gone.
    if (blocks && bed.start < map_.e && interval.a > map_.start_of(bed.start)) {
      wait(interval.a, joined(columns) + line.ending);
    } else {
      put(interval.a, joined(columns) + line.ending);
    }
  }

  void write_added() {
    if (!lift_.added) return;
    // Done even if no added feature follows, so the annotation's last line gets its line feed
    // whenever added features were given.
    end_open_line();
    for (const AnnotationLine& line : lines_of(*lift_.added)) {
      if (starts_sequences(line.text)) break;
      if (!is_feature(line.text)) continue;
      const std::string ending = line.ending.empty() ? "\n" : line.ending;
      // Added positions count within the insert, and the insert begins at cut_start in the new
      // sequence, so adding this offset is the whole mapping; Map is not used.
      const std::uint64_t at = lift_.cut_start;
      if (bed()) {
        const Bed parsed = parse_bed(line, lift_.added_path);
        check_within_insert(parsed.end, line.number);
        std::vector<std::string> columns = parsed.columns;
        std::uint64_t thick_start = 0, thick_end = 0;
        if (thick_part(parsed, thick_start, thick_end)) {
          columns[6] = std::to_string(at + thick_start);
          columns[7] = std::to_string(at + thick_end);
        }
        // The name in the added file is replaced by that of the edited record. Block columns need
        // no change, as block starts are relative to the line's own start.
        columns[0] = lift_.record_name;
        columns[1] = std::to_string(at + parsed.start);
        columns[2] = std::to_string(at + parsed.end);
        put(at + parsed.start, joined(columns) + ending);
      } else {
        const Gff parsed = parse_gff(line, lift_.added_path);
        check_within_insert(parsed.end, line.number);
        if (gtf()) check_ids(parsed, lift_.added_path, line.number, true);
        // The parsed start counts from 1, hence the -1 to get the half-open form that put and
        // gff_text expect. With cut_start = 10, an added feature 3..5 covers [12, 15) and is
        // written as 13..15.
        put(at + parsed.start - 1, gff_text(parsed, lift_.record_name, at + parsed.start - 1,
                                            at + parsed.end, parsed.columns[7], "inserted") +
                                       ending);
      }
      ++result_.added;
    }
  }

  // The insert's own length is the limit, not Map::inserted, which also counts residues repeated
  // by a cut that ends before it starts.
  void check_within_insert(std::uint64_t end, std::uint64_t number) const {
    if (end > lift_.insert_length) {
      fail_at(lift_.added_path, number,
              "the feature ends at " + std::to_string(end) + ", past the end of the insert (" +
                  std::to_string(lift_.insert_length) + " residues)");
    }
  }

  struct Waiting {
    std::uint64_t start;
    std::uint64_t order;
    std::string text;
  };
  // The largest 64-bit value, at or above any start, so release() with it empties the waiting
  // list.
  static constexpr std::uint64_t kEverything = static_cast<std::uint64_t>(-1);

  const ModelLift& lift_;
  Map map_;
  std::vector<Waiting> waiting_;
  std::uint64_t waiting_order_ = 0;
  std::uint64_t new_length_;
  ModelResult result_;
  bool first_record_seen_ = false;
  // Distinct names of records other than the edited one, in the order met, kept for
  // no_first_record_message.
  std::vector<std::string> names_;
  std::set<std::string> added_ids_;
  std::map<std::string, std::map<std::string, IdLocus>> last_id_;  // by key: the last ID met
  std::map<std::string, std::map<std::string, IdLocus>> added_ids_met_;
};

}  // namespace lift_model

// Builds a fresh Model for each call, so no state passes from one run to the next. A Failure comes
// back in `error` and is not thrown to the caller.
inline ModelResult model_lift(const ModelLift& lift) { return lift_model::Model(lift).run(); }

}  // namespace fasplice::fuzz
