/*
 * Merges a sorted VCF with the FASTA records as they are written, holding one VCF record of
 * lookahead. For each record in ascending order edited() comes first; where it returns true,
 * write() must follow for the same record, as it starts from the edit and allele that edited()
 * left in first_ and alleles_. Residues and chain blocks advance together, and written() closes
 * the record for the chains and the feed. finish() then drains the VCF, after which move_into()
 * can give away what was kept.
 */
#include "vcf/variant_stream.h"

#include <algorithm>

#include "splice/write_fasta.h"

namespace fasplice {

// The selector keeps a reference to its source, so it is given the member source_, which lives as
// long as it does, and not the parameter.
VariantStream::VariantStream(IndexedFasta& features, const VariantSource& source)
    : features_(features),
      source_(source),
      reader_(source_.path, source_.choice, source_.read_path),
      selector_(features, source_, reader_.counts_records()) {}

void VariantStream::add_chain(ChainDirection direction, ReplacingFile& file) {
  chains_.push_back({ChainWriter(direction), &file});
}

// Does nothing while a record is waiting, so callers may repeat it without losing one.
void VariantStream::look_ahead() {
  RecordEdit none;
  while (!has_next_ && !at_end_) {
    if (!reader_.next(next_)) {
      at_end_ = true;
      return;
    }
    next_target_ = selector_.enter(next_);
    // kNoRecord and kSeveralRecords are the two largest values of the type, so this one comparison
    // catches both.
    if (next_target_ >= features_.record_count()) {
      selector_.take(next_, none, alleles_);  // skipped (or failing): no record to edit
      continue;
    }
    if (next_target_ < current_) throw VariantsOutOfOrder();
    has_next_ = true;
  }
}

void VariantStream::written(std::size_t record, std::uint64_t new_length) {
  const RecordLayout& layout = features_.record(record);
  const InputRecord input{layout.fai.name, layout.fai.residue_count};
  for (StreamedChain& chain : chains_) {
    chain.writer.add_record(input, new_length);
    std::string& text = chain.writer.text();
    chain.file->write(text.data(), text.size());
    // Emptied after each record, so that the text does not pile up over the genome.
    text.clear();
  }
  if (feed_ != nullptr) {
    // kept_ gains an entry only with a record's first edit, so the feed gets a null map for a
    // record without edits.
    const bool kept = !kept_.empty() && kept_.back().record == record;
    feed_->pass(record, kept ? positions_ : nullptr);
  }
}

bool VariantStream::take_next(std::size_t record, RecordEdit& edit) {
  look_ahead();
  if (!has_next_ || next_target_ != record) return false;
  has_next_ = false;
  // Each allele starts at offset 0; the edit taken before must be applied by now, as its residues
  // go here.
  alleles_.clear();
  return selector_.take(next_, edit, alleles_);
}

bool VariantStream::edited(std::size_t record) {
  current_ = record;
  for (look_ahead(); has_next_ && next_target_ == record; look_ahead()) {
    if (take_next(record, first_)) return true;
  }
  const std::uint64_t length = features_.residue_count(record);
  // An unchanged record is one block from end to end.
  for (StreamedChain& chain : chains_) chain.writer.blocks().add_block(0, 0, length);
  written(record, length);
  return false;
}

void VariantStream::write(std::size_t record, ResidueSink& sink) {
  std::uint64_t old_at = 0, new_at = 0;
  const auto keep_to = [&](std::uint64_t end) {
    // A variant that starts inside the last cut lies before old_at; nothing is written for it and
    // the positions do not move back.
    if (end <= old_at) return;
    stream_piece({&features_, record, old_at, end, false}, sink);
    for (StreamedChain& chain : chains_)
      chain.writer.blocks().add_block(old_at, new_at, end - old_at);
    new_at += end - old_at;
    old_at = end;
  };
  const auto apply = [&](const RecordEdit& edit) {
    keep_to(edit.cut_start);
    stream_piece(
        {.held = std::string_view(alleles_).substr(edit.allele_offset, edit.insert_length)}, sink);
    // A substitution's residues align one to one: the block runs through it.
    if (edit.cut_end - edit.cut_start == edit.insert_length) {
      for (StreamedChain& chain : chains_) {
        chain.writer.blocks().add_block(edit.cut_start, new_at, edit.insert_length);
      }
    }
    // The two positions drift apart by the length change: a cut of 3 residues with 1 inserted
    // moves old_at on by 3 and new_at by 1.
    new_at += edit.insert_length;
    old_at = edit.cut_end;
    if (kept_kind_ != Kept::kNothing) keep_edit(record, edit);
  };
  apply(first_);
  // The residues before a variant are written before its REF is read: both then come from the
  // reader's one window.
  for (look_ahead(); has_next_ && next_target_ == record; look_ahead()) {
    // A VCF record past the end (skipped, or failing on its REF) keeps no more residues.
    keep_to(std::min(next_.position, features_.residue_count(record)));
    // A skipped variant leaves old_at where it is, so the next keep_to() carries on from there.
    if (RecordEdit edit; take_next(record, edit)) apply(edit);
  }
  keep_to(features_.residue_count(record));
  written(record, new_at);
}

void VariantStream::keep_edit(std::size_t record, RecordEdit edit) {
  if (kept_.empty() || kept_.back().record != record) {
    const std::uint64_t length = features_.residue_count(record);
    kept_.push_back({record, features_.record(record).fai.name, length, {}});
    if (kept_kind_ == Kept::kPositions)
      kept_.back().positions = positions_ = std::make_shared<CoordinateMap>(length);
  }
  if (kept_kind_ == Kept::kPositions) {
    positions_->add(edit.cut_start, edit.cut_end, edit.insert_length);
    return;
  }
  kept_alleles_.append(alleles_, edit.allele_offset, edit.insert_length);
  // The offset is moved from alleles_ to the joined text: 3 residues appended to 7 give a size of
  // 10 and an offset of 7.
  edit.allele_offset = kept_alleles_.size() - edit.insert_length;
  kept_.back().edits.push_back(edit);
}

void VariantStream::move_into(EditPlan& plan) {
  plan.edited = std::move(kept_);
  plan.allele_residues = std::move(kept_alleles_);
  plan.vcf_path = source_.path;
  plan.vcf_counts_records = reader_.counts_records();
  plan.skipped_variants = std::move(selector_.skipped());
}

std::vector<std::string> VariantStream::finish() {
  // With current_ past the last record, a variant still to be read on any FASTA record counts as
  // out of order.
  current_ = features_.record_count();
  look_ahead();
  selector_.check_some_applied();
  return selector_.notes();
}

ChainFile VariantStream::chains(ChainDirection direction) {
  for (StreamedChain& chain : chains_) {
    if (chain.writer.direction() == direction) return chain.writer.finish();
  }
  return {};
}

}  // namespace fasplice
