#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "edit/edit_plan.h"
#include "fasta/reader/indexed_fasta.h"
#include "splice/edit_table.h"
#include "splice/write_fasta.h"

namespace fasplice {

// A position of the command line as a cut point on a record of `residue_count` residues, in the
// manner of slice bounds: a negative position counts back from the end, and the result is held
// to [0, residue_count].
std::uint64_t resolve_position(std::int64_t position, std::uint64_t residue_count);

// The plans below rest on the records' names and lengths as the reader has them (see
// IndexedFasta::confirm_length), and throw Error when either file holds no record.

// The single edit of a run without --record or --batch: the first record of `features`, cut at
// `start` and `end` (see resolve_position), takes the first record of `ist`, reverse-complemented
// where asked; the result stands under every header of the input (splice_repeated). When s > e,
// residues [e, s) stand twice. `label` names the edit (see RecordEdit::label).
EditPlan splice_first_records(IndexedFasta& features, IndexedFasta& ist, std::int64_t start,
                              std::int64_t end, bool reverse_complement = false,
                              const std::string& label = {});

// Throws Error, `what` followed by the header lines, where another record of `features` carries
// the first record's name: an annotation's lines on that name could belong to either.
void require_unique_first_name(const IndexedFasta& features, const std::string& what);

// The note for a run of splice_first_records on a file of several records: every record gets the
// first one's new residues.
std::string repeated_splice_note(const IndexedFasta& features);

// The index of the one record of `features` named `name`. Throws Error, `what` first, listing some
// of the file's record names where none has it, and naming two header lines where several have it.
std::size_t find_named_record(const IndexedFasta& features, const std::string& name,
                              const std::string& what);

// The single edit of record `record_name` (the first word of its header), cut as above, with the
// first record of `ist`, reverse-complemented where asked and named `label`; every other record
// stays as it is.
// Throws Error, listing some of the file's record names, for a name the file does not hold, and
// naming two header lines for a name that several records carry.
EditPlan splice_named_record(IndexedFasta& features, IndexedFasta& ist,
                             const std::string& record_name, std::int64_t start, std::int64_t end,
                             bool reverse_complement, const std::string& label = {});

// No edit of the records of `features`, which stay as they are, and a record `name` after them
// with the first record of `ist` as its residues, reverse-complemented where asked; `label` names
// the gene over it. Throws Error where the input holds a record of that name or the name is not
// one word.
EditPlan splice_new_record(IndexedFasta& features, IndexedFasta& ist, const std::string& name,
                           bool reverse_complement, const std::string& label = {});

// The edits of a table (see read_edit_table) on the records of `features`, with the records of
// `ist` they name. Throws Error naming the table's file and line for an unknown record or
// insert, a record or insert name that several records carry (and two of their header lines), an
// end past the record, and two edits whose removed ranges overlap or one of whose insertion points
// falls inside the other's removed range (naming both lines). A line that adds a record (see
// TableEdit::whole_record) adds it after the input's records, in table order; a line that removes
// one removes it whole. Throws Error, naming the line, for a new name that the input holds or
// another line adds, a removal of a record that the input lacks or that another line removes or
// edits.
EditPlan splice_by_table(IndexedFasta& features, IndexedFasta& ist,
                         const std::vector<TableEdit>& table, const std::string& table_path);

// Every record of `features` as it stands, none edited: the plan that variants then edit.
EditPlan unedited_plan(const IndexedFasta& features);

// Puts the edits of `record` in order along it (by cut_start, insertions at one point in the order
// given) and throws Error where two overlap: their removed ranges overlap, or one's insertion point
// falls strictly inside the other's removed range. The message names both edits by their table
// lines or VCF lines (see EditPlan::source_of).
void order_and_check(EditedRecord& record, const EditPlan& plan);

// The new residues of an edited record, piece after piece: old residues up to each edit's cut,
// its insert (a variant's from `alleles`, the plan's allele_residues), and on from its end.
std::vector<SequencePiece> pieces_of(const EditedRecord& record, IndexedFasta& features,
                                     IndexedFasta& ist, std::string_view alleles = {});

}  // namespace fasplice
