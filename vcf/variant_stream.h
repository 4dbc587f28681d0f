#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/io/replacing_file.h"
#include "edit/chain.h"
#include "edit/coordinate_map.h"
#include "edit/record_map_feed.h"
#include "fasta/reader/indexed_fasta.h"
#include "splice/write_genome.h"
#include "vcf/variant_selector.h"
#include "vcf/vcf_reader.h"

namespace fasplice {

// A VCF whose contigs do not come in the order of the FASTA's records: a variant turns up on a
// record already written. The run then plans the variants whole instead (see add_variants).
class VariantsOutOfOrder : public std::exception {
 public:
  const char* what() const noexcept override { return "the VCF's contigs follow another order"; }
};

// The variants of a VCF applied while the genome is written (see write_genome): each is taken as
// VariantSelector takes them, written and let go (unless kept for later outputs), and the chains
// are written record by record, so that memory does not grow with the variants. The same residues,
// chains and notes as add_variants with the plan. Throws VariantsOutOfOrder where the VCF's
// contigs come in another order than the FASTA's records.
class VariantStream final : public StreamedEdits {
 public:
  VariantStream(IndexedFasta& features, const VariantSource& source);

  // Writes the chains in `direction` to `file` as the records pass (before the first record).
  void add_chain(ChainDirection direction, ReplacingFile& file);

  // What is kept of the variants applied for the outputs that read them once the genome is written
  // (see move_into): nothing, every edit (for a report), or only the map of their positions, a
  // few bytes a variant (for a lift).
  enum class Kept { kNothing, kEdits, kPositions };
  void keep(Kept kept) { kept_kind_ = kept; }
  // Hands each record's map of positions to `feed` as soon as the record is written (keeps
  // Kept::kPositions), for a lift that runs meanwhile.
  void hand_over(RecordMapFeed& feed) {
    kept_kind_ = Kept::kPositions;
    feed_ = &feed;
  }

  bool edited(std::size_t record) override;
  void write(std::size_t record, ResidueSink& sink) override;

  // After the last record: reads the rest of the VCF (variants on contigs that the FASTA lacks),
  // throws Error where no variant applied for that reason (see
  // VariantSelector::check_some_applied), and returns the notes on what was applied and skipped.
  std::vector<std::string> finish();
  // After finish(), with keep(): the variants applied, as the edits of `plan` (which holds none),
  // or as the maps of their positions, with the VCF's records skipped, as add_variants leaves
  // them.
  void move_into(EditPlan& plan);
  // The chains in `direction`, whose text went to their file: an empty text where some record
  // has one, and the reasons for none.
  ChainFile chains(ChainDirection direction);

 private:
  struct StreamedChain {
    ChainWriter writer;
    ReplacingFile* file;
  };
  // Reads on to the next VCF record that lies on a record of the FASTA; those on none are taken
  // (skipped, or failing) as they come.
  void look_ahead();
  // Takes the VCF's next record where it lies on `record`: whether it applies, as `edit` (its
  // allele alone in alleles_).
  bool take_next(std::size_t record, RecordEdit& edit);
  // Keeps `edit` of `record` as keep() asks.
  void keep_edit(std::size_t record, RecordEdit edit);
  // After `record` is written: adds its chain from its blocks and writes the text out, and hands
  // its map over.
  void written(std::size_t record, std::uint64_t new_length);

  IndexedFasta& features_;
  const VariantSource source_;  // the selector's, for as long as it reads
  VcfReader reader_;
  VariantSelector selector_;
  VcfRecord next_;  // the VCF's next record, on FASTA record next_target_, where has_next_
  std::size_t next_target_ = 0;
  bool has_next_ = false;
  bool at_end_ = false;
  std::size_t current_ = 0;  // the FASTA record being written
  RecordEdit first_;         // the first variant of the record being written
  std::string alleles_;
  std::vector<StreamedChain> chains_;
  Kept kept_kind_ = Kept::kNothing;
  std::vector<EditedRecord> kept_;
  std::shared_ptr<CoordinateMap> positions_;  // of the last record kept, with Kept::kPositions
  RecordMapFeed* feed_ = nullptr;
  std::string kept_alleles_;
};

}  // namespace fasplice
