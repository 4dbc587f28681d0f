#include "annotate/reserved_names.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <utility>

#include "annotate/feature_attributes.h"
#include "annotate/feature_line.h"
#include "base/cpu/sse2_bytes.h"

namespace fasplice {
namespace {

// The first `needle` in [begin, end), or `end`. Sixteen places at a time where the needle's first
// and last bytes stand, the bytes between compared only there: several times memmem's speed.
const char* find_needle(const char* begin, const char* end, std::string_view needle) {
  const std::size_t size = needle.size();
#if FASPLICE_SSE2
  if (size >= 2) {
    const sse2::Bytes first = sse2::repeat(needle.front());
    const sse2::Bytes last = sse2::repeat(needle.back());
    for (; static_cast<std::size_t>(end - begin) >= size - 1 + sse2::kWidth;
         begin += sse2::kWidth) {
      std::uint32_t places = sse2::bits(sse2::both(
          sse2::equal(sse2::load(begin), first), sse2::equal(sse2::load(begin + size - 1), last)));
      for (; places != 0; places &= places - 1) {
        const char* place = begin + std::countr_zero(places);
        if (std::memcmp(place + 1, needle.data() + 1, size - 2) == 0) return place;
      }
    }
  }
#endif
  const void* found = memmem(begin, static_cast<std::size_t>(end - begin), needle.data(), size);
  return found == nullptr ? end : static_cast<const char*>(found);
}

}  // namespace

void ReservedNames::reserve(std::string_view stem, const std::string& value,
                            const std::string& owner) {
  if (owners_.empty() || owners_.back() != owner) owners_.push_back(owner);
  owner_of_.try_emplace(value, owners_.size() - 1);
  if (!value.empty() && value.size() < kLengths) {
    lengths_.set(value.size());
    first_bytes_.set(static_cast<unsigned char>(value[0]));
  }
  // GTF values may stand without quotes: only GFF3's '=' and BED's tab always lead them.
  std::string needle;
  if (format_ != AnnotationFormat::kGtf)
    needle.push_back(format_ == AnnotationFormat::kGff3 ? '=' : '\t');
  const std::size_t lead_bytes = needle.size() + kLeadingBytes;
  needle.append(stem);
  // Past kStemsSearched of them, stems are no longer searched for, and past that many leads every
  // line is read: only that the count is past it matters then, and a search of all of them on
  // each call made a table of many names quadratic.
  const auto add = [](std::vector<Stem>& stems, std::string_view searched) {
    if (stems.size() > kStemsSearched) return;
    if (std::ranges::find(stems, searched, &Stem::needle) == stems.end()) {
      stems.push_back({std::string(searched)});
    }
  };
  add(leads_, std::string_view(needle).substr(0, lead_bytes));
  add(stems_, needle);
}

void ReservedNames::check(const LineReader& lines, const TextLine& line, const GtfNames* names) {
  if (reads_every_line()) {
    verify(lines.path(), line, names);
    return;
  }
  const char* begin = line.text.data();
  const char* end = begin + line.text.size();
  const char* held_end = lines.held_end();
  const bool moved = lines.refills() != refills_;
  refills_ = lines.refills();
  const std::less<const char*> before;
  bool hit = false;
  for (Stem& stem : stems_.size() <= kStemsSearched ? stems_ : leads_) {
    if (moved || before(stem.next_hit, begin)) {
      stem.next_hit = find_needle(begin, held_end, stem.needle);
    }
    hit = hit || before(stem.next_hit, end);
  }
  if (hit) verify(lines.path(), line, names);
}

void ReservedNames::verify(const std::string& path, const TextLine& line,
                           const GtfNames* names) const {
  if (!is_feature_line(line.text)) return;
  const auto refuse = [&](std::string_view key, std::string_view value) {
    const auto owner = owner_of_.find(std::string(value));
    if (owner == owner_of_.end()) return;
    // What else is wrong with the line comes first, as where the lift reads it.
    if (format_ != AnnotationFormat::kBed) parse_gff_line(line.text, line.tabs, path, line.number);
    throw_line_error(path, line.number,
                     std::string(key) + " " + in_quotes(value) + " is used here already, and " +
                         owners_[owner->second] + " would use it too: two loci would share it");
  };
  if (format_ == AnnotationFormat::kBed) {
    const BedLine bed = parse_bed_line(line.text, line.tabs, path, line.number);
    if (bed.column_count > 3) refuse("the name", bed.columns[3]);
    return;
  }
  // Only the attributes are read: what else is wrong with a line the lift reports, where it
  // reads the line at all.
  constexpr std::size_t kColumns = 9;
  if (line.tabs.count != kColumns - 1) return;
  const std::string_view attributes = line.text.substr(line.tabs.at[kColumns - 2] + 1);
  if (format_ == AnnotationFormat::kGtf) {
    const GtfNames read =
        names != nullptr && names->names_read ? *names : read_gtf_names(attributes, true);
    const std::pair<std::string_view, std::string_view> values[] = {
        {"gene_id", read.gene_id},
        {"gene_name", read.gene_name},
        {"transcript_id", read.transcript_id},
        {"transcript_name", read.transcript_name}};
    // Where two are reserved, the one the line gives first is named.
    const std::pair<std::string_view, std::string_view>* named = nullptr;
    for (const auto& value : values) {
      if (!value.second.empty() && may_be_reserved(value.second) &&
          owner_of_.contains(std::string(value.second)) &&
          (named == nullptr || value.second.data() < named->second.data())) {
        named = &value;
      }
    }
    if (named != nullptr) refuse(named->first, named->second);
    return;
  }
  static constexpr std::string_view kGff3Keys[] = {"ID", "Name"};
  // A key given twice counts once, by its first value, as attribute_value reads it.
  unsigned keys_met = 0;
  for_each_attribute(format_, attributes, [&](std::string_view key, std::string_view value) {
    const auto found = std::ranges::find(kGff3Keys, key);
    if (found == std::end(kGff3Keys)) return true;
    const unsigned bit = 1u << (found - std::begin(kGff3Keys));
    if ((keys_met & bit) == 0 && !value.empty() && may_be_reserved(value)) refuse(key, value);
    keys_met |= bit;
    return keys_met != (1u << std::size(kGff3Keys)) - 1;
  });
}

}  // namespace fasplice
