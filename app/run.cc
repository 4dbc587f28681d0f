#include "app/run.h"

#include "fasta/reader/indexed_fasta.h"
#include "fasta/writer/write_fasta.h"
#include "splice/splice.h"

namespace fasplice {

void run(const Args& args) {
  IndexedFasta features = IndexedFasta::open(args.input);
  IndexedFasta ist = IndexedFasta::open(args.insert);
  read_consistently({&features, &ist}, [&] {
    const SplicePlan plan = splice_first_records(features, ist, args.start, args.end);
    write_fasta(args.output, features, plan.pieces);
  });
}

}  // namespace fasplice
