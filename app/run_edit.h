#pragma once

#include <string>
#include <vector>

#include "app/edit_request.h"

namespace fasplice {

// One run: opens the input and the insert file, plans the edits (see splice_first_records,
// splice_named_record and splice_by_table), writes the output FASTA file, streaming the residues
// from the inputs, then the chains and the lifted annotation, and puts every output in place at
// once (see OutputGroup): all of them change, or none. Returns notes for the user (such as why no
// chain was written for a record). Throws Error.
std::vector<std::string> run_edit(const EditRequest& request);

}  // namespace fasplice
