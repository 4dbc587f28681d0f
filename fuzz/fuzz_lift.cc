// Fuzz target for the annotation lift: whatever the bytes of a GFF3, GTF or BED annotation (and
// of an added one) and whatever the edit, the real lift writes exactly the lifted and unmapped
// files that the plain reading in `lift_model.h` writes, counts the same lines, and fails exactly
// when the model fails, with the same message, with `--partial split` and with `stretch`; and
// where it succeeds, dropping cut transcripts
// and generating a gene over the insert only take lines away and only add them (check_choices).
// Files are anonymous memory files reached through /proc/self/fd and pipes, made once, so that a
// run costs no folder operation.
//
// Input: eight control bytes, then the annotation, then optionally "\0\0" and the added one.
//   byte 0, bits 0-1: 0 the annotation alone, 1 and 3 the annotation and the added features
//     (the part after "\0\0", empty when there is none), 2 the added features alone;
//   byte 0, bits 2-3: the annotation 0-1 plain, 2 gzip, 3 BGZF with blocks of random sizes;
//   byte 0, bits 4-5: the first record's name; bits 6-7: how many other records the FASTA holds;
//   bytes 1 and 2: the record length L (byte 1, plus 256 x bits 0-1 of byte 2);
//   byte 2, bits 2-3: 256 x those bits added to the insert length; bit 7: every length and
//     position times 10^8 (so that long positions are read);
//   bytes 3-4 and 5-6: the cut's start and end (each modulo L + 1; the start may lie past the
//     end); byte 7: the insert length.

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "annotate/lift_annotation.h"
#include "annotate/partial_features.h"
#include "base/io/error.h"
#include "base/io/replacing_file.h"
#include "base/source/byte_source.h"
#include "edit/edit_plan.h"
#include "fuzz/compress_bytes.h"
#include "fuzz/lift_model.h"
#include "fuzz/shown_bytes.h"

namespace fasplice::fuzz {
namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_lift: property violated: %s\n", what.c_str());
  std::abort();
}

// An anonymous file in memory, named by its /proc link: the annotation files.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("fuzz_lift", 0)) {
    if (fd_ < 0) fail("cannot make a memory file");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  const std::string& path() const { return path_; }
  void write(std::string_view bytes) const {
    if (::ftruncate(fd_, 0) != 0 ||
        ::pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
      fail("cannot write " + path_);
    }
  }

 private:
  int fd_;
  std::string path_;
};

// An output of the lift: a pipe, which ReplacingFile writes directly, made once with the
// ReplacingFile that writes it (each create() costs some sixty system calls for its signal
// handlers). The file is never committed: every run reads back what was written.
class PipeOutput {
 public:
  PipeOutput() {
    if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fail("cannot make a pipe");
    // Far more than a lift of the longest input writes; a fuller pipe would fail the write.
    ::fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
    file_.emplace(ReplacingFile::create("/proc/self/fd/" + std::to_string(fds_[1])));
  }
  ReplacingFile& file() { return *file_; }
  std::string take() const {
    std::string bytes;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fds_[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    if (got < 0 && errno != EAGAIN) fail("cannot read a pipe");
    return bytes;
  }

 private:
  int fds_[2];
  std::optional<ReplacingFile> file_;
};

struct Files {
  MemoryFile annotation, added;
  PipeOutput lifted, unmapped;
};

Files& files() {
  static Files made;
  return made;
}

// A header ">" alone names its record "".
constexpr const char* kRecordNames[] = {"chr1", "1", "chrM", ""};
constexpr std::size_t kControlBytes = 8;

struct RealResult {
  std::optional<std::string> error;
  LiftSummary summary;
  std::string lifted, unmapped;
};

RealResult run_lift(const ModelLift& request, std::string_view annotation_bytes,
                    PartialFeatures partial = PartialFeatures::kSplit,
                    const std::string& gene = "") {
  Files& f = files();
  EditPlan plan;
  plan.splice_repeated = true;
  for (const std::string& name : request.fasta_records) plan.input_records.push_back({name, 0});
  plan.input_records.front().length = request.length;
  RecordEdit edit;
  edit.cut_start = request.cut_start;
  edit.cut_end = request.cut_end;
  edit.insert_length = request.insert_length;
  edit.insert_record = 0;
  edit.label = gene;
  plan.edited.push_back({0, request.record_name, request.length, {edit}});
  std::unique_ptr<ByteSource> annotation, added;
  if (request.annotation) {
    f.annotation.write(annotation_bytes);
    annotation = open_byte_source(f.annotation.path());
  }
  if (request.added) {
    f.added.write(*request.added);
    added = open_byte_source(f.added.path());
  }
  AnnotationLift lift{plan, annotation.get(), added.get(), partial};
  lift.mark_frameshifts = partial == PartialFeatures::kStretch;
  RealResult result;
  try {
    result.summary = lift_annotation(lift, f.lifted.file(), f.unmapped.file());
  } catch (const Error& error) {
    result.error = error.what();
  }
  result.lifted = f.lifted.take();
  result.unmapped = f.unmapped.take();
  return result;
}

// The lines of a text, the last one with or without its line feed.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// Whether every line of `part` stands in `whole`, in the same order.
bool lines_within(std::string_view part, std::string_view whole) {
  const std::vector<std::string_view> wanted = lines_of(part), all = lines_of(whole);
  std::size_t next = 0;
  for (std::string_view line : all) {
    if (next < wanted.size() && wanted[next] == line) ++next;
  }
  return next == wanted.size();
}

// The choices that the model does not cover, against the lift that it does (`split`, which
// succeeded): dropping cut transcripts only takes lines away, and fails nowhere the lift
// succeeds; a gene generated over the insert only adds lines, where its name is free.
void check_choices(const ModelLift& request, std::string_view annotation_bytes,
                   const RealResult& split) {
  const RealResult dropped = run_lift(request, annotation_bytes, PartialFeatures::kDrop);
  if (dropped.error) fail("dropping cut transcripts failed with " + shown(*dropped.error));
  if (!lines_within(dropped.lifted, split.lifted)) {
    fail("dropping cut transcripts wrote " + shown(dropped.lifted) + ", not lines of " +
         shown(split.lifted));
  }
  const RealResult named = run_lift(request, annotation_bytes, PartialFeatures::kSplit, "G");
  if (!named.error && !lines_within(split.lifted, named.lifted)) {
    fail("a generated gene left out lines: " + shown(named.lifted) + " against " +
         shown(split.lifted));
  }
}

// Fails unless `real` is what the model gives for `request`; whether the lift succeeded.
bool same_as_model(const ModelLift& request, const RealResult& real) {
  const ModelResult expected = model_lift(request);
  const std::string mode = request.stretch ? " (stretch)" : "";
  if (expected.error || real.error) {
    if (expected.error != real.error) {
      fail("the lift" + mode + " " +
           (real.error ? "failed with " + shown(*real.error) : "succeeded") + " where the model " +
           (expected.error ? "fails with " + shown(*expected.error) : "succeeds"));
    }
    return false;
  }
  if (real.lifted != expected.lifted) {
    fail("lifted output" + mode + " " + shown(real.lifted) + ", the model's " +
         shown(expected.lifted));
  }
  if (real.unmapped != expected.unmapped) {
    fail("unmapped output" + mode + " " + shown(real.unmapped) + ", the model's " +
         shown(expected.unmapped));
  }
  const LiftSummary& s = real.summary;
  if (format_name(s.format) != expected.format || s.unchanged != expected.unchanged ||
      s.shifted != expected.shifted || s.changed != expected.changed ||
      s.unmapped != expected.unmapped_lines || s.added != expected.added) {
    fail("summary " + std::string(format_name(s.format)) + " " + std::to_string(s.unchanged) + "/" +
         std::to_string(s.shifted) + "/" + std::to_string(s.changed) + "/" +
         std::to_string(s.unmapped) + "/" + std::to_string(s.added) + ", the model's " +
         expected.format + " " + std::to_string(expected.unchanged) + "/" +
         std::to_string(expected.shifted) + "/" + std::to_string(expected.changed) + "/" +
         std::to_string(expected.unmapped_lines) + "/" + std::to_string(expected.added));
  }
  return true;
}

void check(const std::uint8_t* data, std::size_t size) {
  // The lift's buffers of 256 KiB are taken from the heap and kept there, not mapped and
  // unmapped in every run (mallopt does nothing under AddressSanitizer).
  static const bool heap_kept =
      ::mallopt(M_MMAP_THRESHOLD, 64 << 20) == 1 && ::mallopt(M_TRIM_THRESHOLD, 256 << 20) == 1;
  (void)heap_kept;
  if (size < kControlBytes) return;
  const std::uint8_t flags = data[0];
  const std::uint64_t scale = (data[2] & 0x80) != 0 ? 100'000'000 : 1;
  const std::uint64_t length = data[1] + 256u * (data[2] & 3u);
  const auto position = [&](std::size_t at) {
    return (data[at] + 256u * data[at + 1]) % (length + 1) * scale;
  };
  ModelLift request;
  request.length = length * scale;
  request.cut_start = position(3);
  request.cut_end = position(5);
  request.insert_length = (data[7] + 256u * ((data[2] >> 2) & 3u)) * scale;
  const std::size_t first = (flags >> 4) & 3u;
  request.record_name = kRecordNames[first];
  request.fasta_records.push_back(request.record_name);
  for (std::size_t i = 1; i <= (flags >> 6); ++i) {
    request.fasta_records.push_back(kRecordNames[(first + i) % 4]);
  }

  std::string_view text(reinterpret_cast<const char*>(data) + kControlBytes, size - kControlBytes);
  const std::size_t separator = text.find(std::string_view("\0\0", 2));
  std::string_view annotation = text.substr(0, separator);
  std::string_view added =
      separator == std::string_view::npos ? std::string_view() : text.substr(separator + 2);
  const unsigned sources = flags & 3u;
  if (sources == 2) {
    request.added = std::string(text);
  } else {
    request.annotation = std::string(annotation);
    if (sources != 0) request.added = std::string(added);
  }
  // Text that starts like a gzip member is read as one, as every input is: the compressed modes
  // cover that, and the reader's own fuzz target its damaged members.
  const auto looks_compressed = [](const std::optional<std::string>& text) {
    return text && !text->empty() && text->front() == '\x1f';
  };
  if (looks_compressed(request.annotation) || looks_compressed(request.added)) return;
  const Files& f = files();
  request.annotation_path = f.annotation.path();
  request.added_path = f.added.path();

  std::string annotation_bytes = request.annotation.value_or("");
  const unsigned compression = (flags >> 2) & 3u;
  if (request.annotation && compression >= 2) {
    annotation_bytes = compress(
        annotation_bytes, compression == 2 ? Compression::kGzip : Compression::kBgzf, data[3]);
  }

  const RealResult real = run_lift(request, annotation_bytes);
  if (!same_as_model(request, real)) return;
  check_choices(request, annotation_bytes, real);
  request.stretch = true;
  same_as_model(request, run_lift(request, annotation_bytes, PartialFeatures::kStretch));
}

}  // namespace
}  // namespace fasplice::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fasplice::fuzz::check(data, size);
  return 0;
}
