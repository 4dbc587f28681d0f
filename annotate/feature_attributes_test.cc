#include "annotate/feature_attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fasplice {
namespace {

TEST(AttributeValue, FindsTheKeyAndNotAKeyItBegins) {
  const auto gff3 = AnnotationFormat::kGff3, gtf = AnnotationFormat::kGtf;
  const struct {
    AnnotationFormat format;
    std::string attributes, key, value;
  } cases[] = {
      {gff3, "ID=t1;Parent=g1", "Parent", "g1"},
      {gff3, "Parents=x;Parent=g1,g2", "Parent", "g1,g2"},
      {gff3, "ID=t1; Parent=g1;", "Parent", "g1"},
      {gff3, "Name=ID=x", "ID", ""},
      {gff3, ".", "ID", ""},
      {gtf, "gene_id \"g1\"; transcript_id \"t1\";", "transcript_id", "t1"},
      {gtf, "gene_idx \"a\"; gene_id \"g1\";", "gene_id", "g1"},
      {gtf, "gene_id g1 ; transcript_id  \"t 1\" ", "gene_id", "g1"},
      {gtf, "gene_id g1 ; transcript_id  \"t 1\" ", "transcript_id", "t 1"},
      {gtf, "gene_id \"g1\";", "transcript_id", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(attribute_value(c.format, c.attributes, c.key), c.value)
        << c.attributes << " / " << c.key;
  }
}

TEST(ForEachListed, SkipsEmptyValues) {
  std::vector<std::string> seen;
  for_each_listed(",t1,,t2,", [&](std::string_view value) { seen.emplace_back(value); });
  EXPECT_EQ(seen, (std::vector<std::string>{"t1", "t2"}));
}

}  // namespace
}  // namespace fasplice
