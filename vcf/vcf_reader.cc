#include "vcf/vcf_reader.h"

#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <cerrno>
#include <cstdlib>

#include "base/io/error.h"

namespace fasplice {
namespace {

// Sample names listed when a sample is not found.
constexpr int kSamplesListed = 5;

std::string unknown_sample(const std::string& path, const bcf_hdr_t* header,
                           const std::string& sample) {
  const int count = bcf_hdr_nsamples(header);
  std::string message = in_quotes(path) + " holds no sample " + in_quotes(sample);
  if (count == 0) return message + "; it holds no sample at all";
  message += count == 1 ? "; its sample is " : "; its samples are ";
  for (int i = 0; i < count && i < kSamplesListed; ++i) {
    message.append(i > 0 ? ", " : "").append(in_quotes(header->samples[i]));
  }
  return count > kSamplesListed
             ? message + " and " + std::to_string(count - kSamplesListed) + " more"
             : message;
}

}  // namespace

struct VcfReader::Handles {
  htsFile* file = nullptr;
  bcf_hdr_t* header = nullptr;
  bcf1_t* record = nullptr;
  int32_t* genotypes = nullptr;
  int genotype_capacity = 0;
  bool with_sample = false;

  ~Handles() {
    std::free(genotypes);
    if (record != nullptr) bcf_destroy(record);
    if (header != nullptr) bcf_hdr_destroy(header);
    if (file != nullptr) hts_close(file);
  }
};

VcfReader::VcfReader(const std::string& path, const AlleleChoice& choice,
                     const std::string& read_path)
    : handles_(std::make_unique<Handles>()), path_(path), haplotype_(choice.haplotype) {
  Handles& h = *handles_;
  // Errors are reported as exceptions, in one message; htslib's own lines on standard error (its
  // warnings on a contig missing from the header, its errors) would only add noise.
  hts_set_log_level(HTS_LOG_OFF);
  errno = 0;
  h.file = hts_open((read_path.empty() ? path : read_path).c_str(), "r");
  if (h.file == nullptr) {
    const std::string what = "cannot open the VCF " + in_quotes(path);
    if (errno != 0) throw_system_error(what, errno);
    throw Error(what);
  }
  const htsFormat* format = hts_get_format(h.file);
  if (format->format != vcf && format->format != bcf) {
    throw Error(in_quotes(path) + " is not a VCF or BCF file");
  }
  counts_records_ = format->format == bcf;
  // A second thread inflates the blocks of a BGZF file while this one parses the records.
  if (format->compression == bgzf) hts_set_threads(h.file, 1);
  h.header = bcf_hdr_read(h.file);
  if (h.header == nullptr) throw Error("cannot read the header of the VCF " + in_quotes(path));
  if (!choice.sample.empty() &&
      bcf_hdr_id2int(h.header, BCF_DT_SAMPLE, choice.sample.c_str()) < 0) {
    throw Error(unknown_sample(path, h.header, choice.sample));
  }
  // Only the chosen sample's columns are parsed; none without one.
  if (bcf_hdr_set_samples(h.header, choice.sample.empty() ? nullptr : choice.sample.c_str(), 0) !=
      0) {
    throw Error("cannot select sample " + in_quotes(choice.sample) + " of " + in_quotes(path));
  }
  h.with_sample = !choice.sample.empty();
  h.record = bcf_init();
}

VcfReader::~VcfReader() = default;

bool VcfReader::next(VcfRecord& out) {
  Handles& h = *handles_;
  const int status = bcf_read(h.file, h.header, h.record);
  if (status == -1) return false;
  ++records_read_;
  out.place = counts_records_ ? records_read_ : static_cast<std::uint64_t>(h.file->lineno);
  // A contig or tag missing from the header is added to it as the record is read.
  constexpr int kUndeclared = BCF_ERR_CTG_UNDEF | BCF_ERR_TAG_UNDEF;
  if (status < -1 || (h.record->errcode & ~kUndeclared) != 0) {
    throw Error((counts_records_ ? in_quotes(path_) + " record " + std::to_string(records_read_)
                                 : file_line(path_, out.place)) +
                ": cannot read this VCF record");
  }
  bcf1_t* record = h.record;
  bcf_unpack(record, BCF_UN_STR | BCF_UN_FLT);
  out.contig = bcf_seqname_safe(h.header, record);
  out.position = static_cast<std::uint64_t>(record->pos);
  out.ref = record->d.allele[0];
  out.passes = bcf_has_filter(h.header, record, const_cast<char*>("PASS")) == 1;
  out.allele = {};
  int allele = 1;
  if (h.with_sample) {
    const int count = bcf_get_genotypes(h.header, record, &h.genotypes, &h.genotype_capacity);
    allele = -1;
    if (count >= haplotype_) {
      const int32_t value = h.genotypes[haplotype_ - 1];
      if (value != bcf_int32_vector_end && !bcf_gt_is_missing(value)) allele = bcf_gt_allele(value);
    }
  }
  if (allele > 0 && allele < record->n_allele) out.allele = record->d.allele[allele];
  return true;
}

}  // namespace fasplice
