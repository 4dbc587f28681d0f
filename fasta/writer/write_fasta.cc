#include "fasta/writer/write_fasta.h"

#include "fasta/writer/fasta_writer.h"
#include "fasta/writer/output_index.h"

namespace fasplice {

void write_fasta(const std::string& output, IndexedFasta& features, std::string_view merged_seq) {
  const std::vector<std::string> header_texts = features.header_texts();
  write_records(output, header_texts, merged_seq);
  refresh_index_beside(output, header_texts, merged_seq);
}

}  // namespace fasplice
