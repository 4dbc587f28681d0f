// Fuzz target for the reader, the splice and the streaming writer: whatever the bytes of a file
// and of the index kept for it, the file is refused exactly when a linear reading refuses it, and
// otherwise every answer, and the output file of a run, equal the linear reading's; a wrong index
// may cost a rescan, never a wrong answer. The file and its index are held in memory (the reader's
// byte source and index store), so that a run costs microseconds; compressed files go through a
// scratch file.
//
// Input: four control bytes, then the FASTA bytes, then optionally "\0\0" and a side part.
//   byte 0, bits 0-1: the index kept for the file: 0 none, 1 the side part as `.fai` text,
//     2 the side part as `.fai` text older than the file, 3 the index that the model gives for
//     the side part read as an earlier version of the file (a stale index);
//   byte 0, bits 2-3: which insert file the splice uses; bit 4: its index is removed first;
//   byte 0, bits 5-6: the file compressed: 0 plain, 1 gzip, 2 gzip in several members, 3 BGZF
//     with blocks of random sizes;
//   bytes 1 and 2: the splice's start and end (see position_from);
//   byte 3: the seed of the ranges fetched from each record, and of member and block sizes.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/io/error.h"
#include "base/source/gzip_magic.h"
#include "base/source/memory_source.h"
#include "fasta/reader/index_store.h"
#include "fasta/reader/indexed_fasta.h"
#include "fasta/reader/record_layout.h"
#include "fuzz/compress_bytes.h"
#include "fuzz/linear_model.h"
#include "fuzz/shown_bytes.h"
#include "splice/splice.h"
#include "splice/write_fasta.h"

namespace fasplice::fuzz {
namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_reader: property violated: %s\n", what.c_str());
  std::abort();
}

// The message is built only when the property fails: building it for every check took a third
// of the time of a run.
template <typename Message>
void require(bool holds, Message&& what) {
  if (holds) return;
  if constexpr (std::is_invocable_v<Message>) {
    fail(what());
  } else {
    fail(std::string(what));
  }
}

// One folder per process, made on first use and removed at exit.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/fasplice_fuzz.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch folder in " + base);
    folder_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

 private:
  std::string folder_;
};

const ScratchFolder& scratch() {
  static const ScratchFolder folder;
  return folder;
}

void write_file(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fail("cannot write " + path);
  bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (::close(fd) != 0 || !written) fail("cannot write " + path);
}

std::optional<std::string> read_file_if_any(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  ::close(fd);
  if (got < 0) fail("cannot read " + path);
  return bytes;
}

void remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail("cannot remove " + path);
}

enum class IndexKind { kNone, kGiven, kGivenButOlder, kOfEarlierVersion };

// Positions near the record lengths the fuzzer makes, and the extremes of the range.
std::int64_t position_from(std::uint8_t byte) {
  auto value = static_cast<std::int8_t>(byte);
  if (value == 127) return std::numeric_limits<std::int64_t>::max();
  if (value == -128) return std::numeric_limits<std::int64_t>::min();
  if (value == -127) return -1'000'000'000'000;
  return value;
}

// Insert files: plain, without residues, CRLF with a last line lacking its line end, and one
// that holds no record.
constexpr std::string_view kInserts[] = {">ins\nXYZ\n", ">empty\n", ">i one\r\nab\r\nc", ""};

struct Input {
  IndexKind index_kind = IndexKind::kNone;
  std::size_t insert = 0;  // into kInserts
  bool insert_index_removed = false;
  Compression compression = Compression::kPlain;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::uint8_t range_seed = 0;
  std::string_view fasta;
  std::string_view side;
};

Input parse_input(const std::uint8_t* data, std::size_t size) {
  auto control = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
  Input input;
  input.index_kind = static_cast<IndexKind>(control(0) & 3);
  input.insert = (control(0) >> 2) & 3;
  input.insert_index_removed = (control(0) & 16) != 0;
  input.compression = static_cast<Compression>((control(0) >> 5) & 3);
  input.start = position_from(control(1));
  input.end = position_from(control(2));
  input.range_seed = control(3);
  std::string_view rest;
  if (size > 4) rest = {reinterpret_cast<const char*>(data) + 4, size - 4};
  std::size_t separator = rest.find(std::string_view("\0\0", 2));
  input.fasta = rest.substr(0, separator);
  if (separator != std::string_view::npos) input.side = rest.substr(separator + 2);
  return input;
}

struct Paths {
  std::string fasta = scratch().path("in.fa");
  std::string output = scratch().path("out.fa");
};

// The index text that the input keeps for the file, if any.
std::optional<std::string> index_of(const Input& input) {
  switch (input.index_kind) {
    case IndexKind::kNone:
      return std::nullopt;
    case IndexKind::kGiven:
    case IndexKind::kGivenButOlder:
      return std::string(input.side);
    case IndexKind::kOfEarlierVersion:
      return read_linearly(input.side).index_text;
  }
  return std::nullopt;
}

// The insert file, with the index that its first reading kept, unless the input removed it.
IndexedFasta open_insert(const Input& input) {
  std::string_view bytes = kInserts[input.insert];
  std::optional<std::string> index;
  if (!input.insert_index_removed) index = read_linearly(bytes).index_text;
  return IndexedFasta::open(
      std::make_unique<MemorySource>("insert" + std::to_string(input.insert) + ".fa",
                                     std::string(bytes)),
      std::make_unique<MemoryIndexStore>(index));
}

// How the reader sees the input's file: its bytes from memory, or compressed in a scratch file.
std::unique_ptr<ByteSource> source_of(const Input& input, const Paths& paths) {
  if (input.compression == Compression::kPlain) {
    return std::make_unique<MemorySource>(paths.fasta, std::string(input.fasta));
  }
  write_file(paths.fasta, compress(input.fasta, input.compression, input.range_seed));
  return open_byte_source(paths.fasta);
}

// Reads every record whole, as a run does, and once more where a scan found other records than
// the layout had (as a run plans again). Returns the number of passes.
int read_whole(IndexedFasta& fasta) {
  for (int pass = 1;; ++pass) {
    try {
      for (std::size_t i = 0; i < fasta.record_count(); ++i) {
        fasta.residues(i, 0, fasta.residue_count(i));
      }
      return pass;
    } catch (const RecordsChangedError&) {
      if (pass == 2) throw;
    }
  }
}

// Opens the file; it must be refused, with an Error, exactly when the model refuses it.
std::optional<IndexedFasta> open_as_model_says(std::unique_ptr<ByteSource> source,
                                               std::unique_ptr<IndexStore> store,
                                               const ModelFile& model) {
  try {
    IndexedFasta fasta = IndexedFasta::open(std::move(source), std::move(store));
    if (model.refused) {
      require(!fasta.layout_from_scan(), "a file that is not FASTA was opened");
      // An index that fits the headers and record ends may hide, inside a record, the lines that
      // make the file no FASTA: reading the lines must show it and refuse the file.
      try {
        read_whole(fasta);
      } catch (const Error&) {
        return std::nullopt;
      }
      fail("a file that is not FASTA was read through its index");
    }
    return fasta;
  } catch (const LayoutMismatchError& error) {
    fail(std::string("open threw a layout mismatch: ") + error.what());
  } catch (const Error& error) {
    require(model.refused,
            [&] { return std::string("a FASTA file was refused: ") + error.what(); });
    return std::nullopt;
  }
}

std::uint64_t next_random(std::uint64_t& state) {  // splitmix64
  std::uint64_t z = (state += 0x9e3779b97f4a7c15);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

// Ranges to fetch from a record of `count` residues: whole, empty, reversed, past the end,
// unbounded, and a few drawn from the seed.
std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_for(std::uint64_t count,
                                                                std::uint8_t seed,
                                                                std::size_t record) {
  constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
      {0, count},
      {0, kNoEnd},
      {count / 2, count / 2},
      {count, count + 1},
      {count + 1, count + 5},
      {count / 2 + 1, count / 3},
      {count / 3, kNoEnd},
  };
  std::uint64_t state = seed * 0x100000001b3ULL + record;
  for (int i = 0; i < 6; ++i) {
    std::uint64_t begin = next_random(state) % (count + 3);
    std::uint64_t end = begin + next_random(state) % (count + 3 - begin + 1);
    ranges.emplace_back(begin, end);
  }
  return ranges;
}

std::string expected_range(const std::string& residues, std::uint64_t begin, std::uint64_t end) {
  end = std::min<std::uint64_t>(end, residues.size());
  return begin < end ? residues.substr(begin, end - begin) : std::string();
}

// Reads every record whole, as a user of the reader does before trusting its answers: a layout
// from an index that does not fit the lines gives way to one rescan, after which the reading goes
// on, or is made again where the records changed (RecordsChangedError). Range fetches are made
// first too, where the layout is not yet confirmed, for the crashes they may find: their answers
// are not promised before the whole record has been read.
void read_every_record(IndexedFasta& fasta, std::uint8_t seed) {
  for (std::size_t i = 0; i < fasta.record_count(); ++i) {
    for (auto [begin, end] : ranges_for(fasta.residue_count(i), seed, i)) {
      try {
        fasta.residues(i, begin, end);
        fasta.check_residues(i, begin, end);
      } catch (const LayoutMismatchError&) {
      } catch (const RecordsChangedError&) {
      }
    }
  }
  const bool from_scan = fasta.layout_from_scan();
  int passes = 0;
  try {
    passes = read_whole(fasta);
  } catch (const LayoutMismatchError& error) {
    fail(std::string("a layout from a scan does not fit the file: ") + error.what());
  } catch (const RecordsChangedError& error) {
    fail(std::string("a scan found other records than a scan: ") + error.what());
  }
  require(passes == 1 || !from_scan, "a layout from a scan was read again");
}

// With the layout confirmed, every answer is the model's and no fetch throws.
void require_model_answers(IndexedFasta& fasta, const ModelFile& model, std::uint8_t seed) {
  require(fasta.record_count() == model.records.size(), [&] {
    return "record count " + std::to_string(fasta.record_count()) + ", model " +
           std::to_string(model.records.size());
  });
  for (std::size_t i = 0; i < model.records.size(); ++i) {
    const ModelRecord& expected = model.records[i];
    const std::string where = "record " + std::to_string(i);
    require(fasta.record(i).header_text == expected.header_text, [&] {
      return where + " header " + shown(fasta.record(i).header_text) + ", model " +
             shown(expected.header_text);
    });
    require(fasta.record(i).header_line == expected.header_line, [&] {
      return where + " header line " + std::to_string(fasta.record(i).header_line) + ", model " +
             std::to_string(expected.header_line);
    });
    require(fasta.residue_count(i) == expected.residues.size(), [&] {
      return where + " residue count " + std::to_string(fasta.residue_count(i)) + ", model " +
             std::to_string(expected.residues.size());
    });
    for (const auto& fetched : ranges_for(expected.residues.size(), seed, i)) {
      const std::uint64_t begin = fetched.first;
      const std::uint64_t end = fetched.second;
      auto range = [&] { return " [" + std::to_string(begin) + ", " + std::to_string(end) + ")"; };
      try {
        std::string got = fasta.residues(i, begin, end);
        std::string want = expected_range(expected.residues, begin, end);
        require(got == want,
                [&] { return where + range() + " gave " + shown(got) + ", model " + shown(want); });
        fasta.check_residues(i, begin, end);
      } catch (const LayoutMismatchError& error) {
        fail(where + range() + " threw after the layout was confirmed: " + error.what());
      } catch (const RecordsChangedError& error) {
        fail(where + range() + " threw after the layout was confirmed: " + error.what());
      }
    }
  }
}

// The file that the program writes: every header with its carriage returns removed, each with
// the spliced residues in lines of 60.
std::string model_output(const ModelFile& model, const std::string& merged) {
  std::string sequence_lines;
  for (std::size_t start = 0; start < merged.size(); start += 60) {
    sequence_lines += merged.substr(start, 60) + "\n";
  }
  if (merged.empty()) sequence_lines = "\n";
  std::string text;
  for (const ModelRecord& record : model.records) {
    std::string header = record.header_text;
    header.erase(std::remove(header.begin(), header.end(), '\r'), header.end());
    text += ">" + header + "\n" + sequence_lines;
  }
  return text;
}

// As the program runs: the plan of the splice, then the output streamed from the files (which
// confirms the edited record's length), all started again where a scan after a layout shown wrong
// finds other records (at most once a file). Returns whether it succeeded.
bool splice_as_the_program_does(IndexedFasta& fasta, const ModelFile& model, const Input& input,
                                const Paths& paths) {
  const ModelFile insert_model = read_linearly(kInserts[input.insert]);
  IndexedFasta insert = open_insert(input);
  remove_file(paths.output);  // so that the run writes a new file, which needs no sync
  const bool splice_possible = !model.records.empty() && !insert_model.records.empty();
  try {
    for (int attempt = 1;; ++attempt) {
      try {
        const EditPlan plan = splice_first_records(fasta, insert, input.start, input.end);
        OutputGroup outputs;
        write_fasta(outputs, paths.output, fasta, pieces_of(plan.edited.front(), fasta, insert));
        outputs.commit();
        break;
      } catch (const RecordsChangedError&) {
        if (attempt == 3) throw;
      }
    }
  } catch (const LayoutMismatchError& error) {
    fail(std::string("the run threw a layout mismatch twice: ") + error.what());
  } catch (const Error& error) {
    require(!splice_possible, [&] { return std::string("the run failed: ") + error.what(); });
    return false;
  }
  require(splice_possible, "spliced a file that holds no record");
  const std::string merged = splice_linearly(
      model.records[0].residues, insert_model.records[0].residues, input.start, input.end);
  const std::string want = model_output(model, merged);
  const std::string got = read_file_if_any(paths.output).value_or("(none)");
  require(got == want, [&] {
    return "splice " + std::to_string(input.start) + " " + std::to_string(input.end) + " wrote " +
           shown(got) + ", model " + shown(want);
  });
  return true;
}

bool starts_like_gzip(std::string_view bytes) {
  return starts_gzip_member(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Bytes that the fuzzer made to start like gzip are read as compressed, which the model does not
// cover: here only crashes count.
void exercise_as_compressed(const Input& input, const Paths& paths) {
  try {
    write_file(paths.fasta, input.fasta);
    IndexedFasta fasta = IndexedFasta::open(open_byte_source(paths.fasta),
                                            std::make_unique<MemoryIndexStore>(index_of(input)));
    read_every_record(fasta, input.range_seed);
  } catch (const Error&) {
  }
}

void check(const Input& input) {
  const Paths paths;
  if (input.compression == Compression::kPlain && starts_like_gzip(input.fasta)) {
    return exercise_as_compressed(input, paths);
  }
  const ModelFile model = read_linearly(input.fasta);
  // The model's index stands for a file that can be read at any offset.
  const bool indexable =
      input.compression == Compression::kPlain || input.compression == Compression::kBgzf;
  const std::optional<std::string> index = indexable ? index_of(input) : std::nullopt;
  const bool older = input.index_kind == IndexKind::kGivenButOlder;

  // The program's run: the splice and the output, then every answer (the program stops where the
  // splice fails, before anything has confirmed the first record's lines).
  std::optional<std::string> kept;
  bool guess_unconfirmed = false;
  {
    auto store = std::make_unique<MemoryIndexStore>(index, older);
    const MemoryIndexStore& store_seen = *store;
    std::optional<IndexedFasta> fasta =
        open_as_model_says(source_of(input, paths), std::move(store), model);
    if (!fasta) return;
    if (older && index) {
      require(fasta->layout_from_scan() || fasta->layout_guessed(),
              "an index older than its file was used");
    }
    if (splice_as_the_program_does(*fasta, model, input, paths)) {
      require_model_answers(*fasta, model, input.range_seed);
    }
    // A file without random access keeps no index: the reader dropped the store.
    if (indexable) kept = store_seen.text();
    guess_unconfirmed = fasta->layout_guessed();
  }

  if (!index) {
    const std::optional<std::string> want = indexable ? model.index_text : std::nullopt;
    // A layout guessed from the first lines keeps its index once its record has been read whole,
    // which a failed splice never does.
    require(kept == want || (guess_unconfirmed && !kept), [&] {
      return "index written " + (kept ? shown(*kept) : "none") + ", model " +
             (want ? shown(*want) : "none");
    });
    if (!kept) return;  // a second reading would scan as the first did
  }

  // A reader of the file, through the same index again or the one that the scan kept (which
  // must now be trusted): fetches, whole records, then every answer.
  std::optional<IndexedFasta> fasta = open_as_model_says(
      source_of(input, paths),
      std::make_unique<MemoryIndexStore>(index ? index : kept, older && index), model);
  if (!index) require(!fasta->layout_from_scan(), "the index that the scan wrote was not trusted");
  read_every_record(*fasta, input.range_seed);
  require_model_answers(*fasta, model, input.range_seed);
}

}  // namespace
}  // namespace fasplice::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fasplice::fuzz::check(fasplice::fuzz::parse_input(data, size));
  return 0;
}
