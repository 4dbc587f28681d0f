#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace fasplice {

// Which allele of each record a run applies: the first ALT, or with a sample that sample's
// genotype allele on one haplotype (1 or 2).
struct AlleleChoice {
  std::string sample;  // empty: the first ALT
  int haplotype = 1;
};

// One record of a VCF as a run sees it. The views stand until the next record is read.
struct VcfRecord {
  std::string_view contig;
  std::uint64_t position = 0;  // of REF's first base, counted from 0
  std::string_view ref;
  // The chosen allele; empty where none is chosen (no ALT, a missing genotype allele, REF).
  std::string_view allele;
  bool passes = false;      // FILTER PASS or '.'
  std::uint64_t place = 0;  // the line of a VCF, the record number (from 1) of a BCF
};

// Reads the records of a VCF or BCF, plain, gzip or BGZF, from a file or a pipe, with htslib; no
// index is needed. Throws Error naming the file where it cannot be read, and for an unknown
// sample (listing some of the names).
class VcfReader {
 public:
  // `read_path`, where given, is where the bytes of `path` are read (a copy of a pipe); messages
  // name `path`.
  VcfReader(const std::string& path, const AlleleChoice& choice, const std::string& read_path = {});
  ~VcfReader();
  VcfReader(const VcfReader&) = delete;
  VcfReader& operator=(const VcfReader&) = delete;

  // The next record, or false at the end of the file.
  bool next(VcfRecord& record);
  // Whether VcfRecord::place counts records (a BCF) rather than lines.
  bool counts_records() const { return counts_records_; }

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
  std::string path_;
  int haplotype_ = 1;
  bool counts_records_ = false;
  std::uint64_t records_read_ = 0;
};

}  // namespace fasplice
