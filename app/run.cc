#include "app/run.h"

#include "fasta/reader/indexed_fasta.h"
#include "fasta/writer/write_fasta.h"
#include "splice/splice.h"

namespace fasplice {

void run(const Args& args) {
  IndexedFasta features = IndexedFasta::open(args.input);
  IndexedFasta ist = IndexedFasta::open(args.insert);
  ResidueBuffer merged_seq = splice_first_records(features, ist, args.start, args.end);
  write_fasta(args.output, features, merged_seq.view());
}

}  // namespace fasplice
