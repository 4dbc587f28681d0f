#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fasplice {

class CoordinateMap;

// One edit of one record, in residues counted from 0: residues [cut_start, cut_end) of the old
// record give way to the insert's residues. Only the single edit of the command line may have
// cut_start > cut_end: residues [cut_end, cut_start) then stand twice, before and after the
// insert.
struct RecordEdit {
  std::uint64_t cut_start = 0;      // s, 0 <= s <= the record's old length
  std::uint64_t cut_end = 0;        // e, 0 <= e <= the record's old length
  std::uint64_t insert_length = 0;  // I: residues put in (0 for a deletion)
  // The insert: a record of the insert file, by index and name, or none (a deletion).
  static constexpr std::size_t kNoInsert = static_cast<std::size_t>(-1);
  std::size_t insert_record = kNoInsert;
  std::string insert_name;
  bool reverse_complement = false;  // the insert goes in reverse-complemented (minus strand)
  // The edit's name: the table's name column, or the gene name of a single edit; empty for none.
  // It names the gene that the lift writes over an insert without features of its own.
  std::string label;
  std::uint64_t table_line = 0;  // the line of the table that gave it; 0 for the command line
  // A variant's allele: its insert_length residues stand in the plan's allele_residues from this
  // offset on (no insert record then). table_line holds the VCF line (or record number) then.
  static constexpr std::uint64_t kNoAllele = static_cast<std::uint64_t>(-1);
  std::uint64_t allele_offset = kNoAllele;

  bool has_insert() const { return insert_record != kNoInsert; }
  bool has_allele() const { return allele_offset != kNoAllele; }
};

// A record of a VCF that the run does not apply, as the report lists it.
struct SkippedVariant {
  std::string place;  // "line 12", or of a BCF "record 5"
  std::string contig;
  std::uint64_t start = 0, end = 0;  // REF's residues, counted from 0
  std::string reason;
};

// A record of the input as the plan sees it.
struct InputRecord {
  std::string name;  // first word of the header, as in the `.fai`
  std::uint64_t length = 0;
};

// Every edit of one record, in the order they apply along it: by cut_start, and insertions at
// one point in the order the table gives them. Removed ranges do not overlap, and no insertion
// point falls strictly inside another edit's removed range (a single edit with s > e aside).
struct EditedRecord {
  std::size_t record = 0;  // index of the record in the input
  std::string name;
  std::uint64_t old_length = 0;
  std::vector<RecordEdit> edits;
  // Where the edits are not held one by one (a VCF's variants that a lift alone reads once the
  // genome is written): the map of their positions, built as they were written; `edits` is empty.
  std::shared_ptr<const CoordinateMap> positions = nullptr;

  // The new record's length: the old one, less what is removed, plus what is put in (residues
  // that stand twice count twice).
  std::uint64_t new_length() const;
};

// What a run changes: which records, where, and with what. The FASTA output, the chain and the
// annotation lift all read this one plan.
struct EditPlan {
  std::vector<InputRecord> input_records;  // every record of the input, in file order
  // By record index, ascending; each with >= 1 edit (or, with `positions`, the map of them).
  std::vector<EditedRecord> edited;
  // Input records that the run removes whole, ascending. Each is in `edited` too, with one edit
  // that removes every residue and puts nothing in, so that every output reads it as gone.
  std::vector<std::size_t> removed_records;
  // Records that the run adds after the input's stand at the end of `edited`, in the order they
  // are added, with indices from input_records.size() on (see is_new_record): each has its own
  // name, no old residues and one edit at 0 that puts in its insert.
  // True for a run without --record or --batch: the first record's splice is written under
  // every header of the input, and no other record keeps its own residues.
  bool splice_repeated = false;
  // True for a table of edits: features of the added annotation go in with the edits whose
  // insert record carries their record name. Otherwise they all belong to the one insert.
  bool added_features_by_insert_name = false;
  // The table of edits that gave the edits (RecordEdit::table_line), for messages; empty for the
  // command line.
  std::string table_path;
  // The residues that variants put in (see RecordEdit::allele_offset), one after the other, and
  // the VCF that gave them, for messages.
  std::string allele_residues;
  std::string vcf_path;
  bool vcf_counts_records = false;  // a BCF has no lines: the variants' table_line counts records
  // The VCF's records that are not applied, in file order; listed only where a report asks.
  std::vector<SkippedVariant> skipped_variants;

  // Where an edit comes from, for messages: "'table' line 3", "'calls.vcf' line 12" or
  // "'calls.bcf' record 5".
  std::string source_of(const RecordEdit& edit) const;

  // The edits of record `record`, or nullptr where it is not edited.
  const EditedRecord* edits_of(std::size_t record) const;
  // Whether input record `record` is removed whole.
  bool removes(std::size_t record) const;
  bool is_new_record(const EditedRecord& record) const {
    return record.record >= input_records.size();
  }
  // Appends a record of name `name` after the input's records (and those added before), whose
  // residues are the insert of `insert` (its cut positions are set here).
  void add_record(const std::string& name, RecordEdit insert);
  // Marks input record `record`, which no edit changes, as removed whole; `table_line` as in
  // RecordEdit.
  void remove_record(std::size_t record, std::uint64_t table_line = 0);
  // The input record whose residues, edited or not, output record `record` carries: its own, or
  // with `splice_repeated` the first one's.
  std::size_t residues_source(std::size_t record) const { return splice_repeated ? 0 : record; }
};

}  // namespace fasplice
