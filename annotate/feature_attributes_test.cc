#include "annotate/feature_attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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

TEST(ForEachAttribute, SplitsAtEverySemicolonAndTrimsGtfValues) {
  const auto gff3 = AnnotationFormat::kGff3, gtf = AnnotationFormat::kGtf;
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const struct {
    AnnotationFormat format;
    std::string attributes;
    Pairs pairs;
  } cases[] = {
      {gtf, "a \"x;y\"; b \"z\"", {{"a", "\"x"}, {"b", "z"}}},
      {gtf, "  a   \"x y\"  ;b v;", {{"a", "x y"}, {"b", "v"}}},
      {gtf, "a \"\"; b \"; c v\"; d \"\"\"", {{"a", ""}, {"b", "\""}, {"c", "v\""}, {"d", "\""}}},
      {gtf, ";; a;  ; b    ", {{"b", ""}}},
      {gtf, "a\t\"x\"; b \"y\"", {{"b", "y"}}},
      {gff3, "=x;ID=a=b; Name= n ;Note=\"q\"", {{"ID", "a=b"}, {"Name", " n "}, {"Note", "\"q\""}}},
      {gff3, "", {}},
  };
  for (const auto& c : cases) {
    Pairs seen;
    for_each_attribute(c.format, c.attributes, [&](std::string_view key, std::string_view value) {
      seen.emplace_back(key, value);
      return true;
    });
    EXPECT_EQ(seen, c.pairs) << c.attributes;
  }
}

TEST(ReadGtfNames, TakesEachKeysFirstValueAndTheNamesOnlyWhenAsked) {
  const std::string attributes =
      "gene_idx \"a\"; gene_id \"\"; transcript_name \"tn\"; gene_id \"g2\"; "
      "transcript_id \"t\"; gene_name \"gn\"; gene_name \"gn2\"";
  const GtfNames ids = read_gtf_names(attributes, false);
  EXPECT_EQ(ids.gene_id, "");
  EXPECT_EQ(ids.transcript_id, "t");
  EXPECT_EQ(ids.gene_name, "");
  EXPECT_FALSE(ids.names_read);
  const GtfNames names = read_gtf_names(attributes, true);
  EXPECT_EQ(names.gene_id, "");
  EXPECT_EQ(names.transcript_id, "t");
  EXPECT_EQ(names.gene_name, "gn");
  EXPECT_EQ(names.transcript_name, "tn");
  EXPECT_TRUE(names.names_read);
}

TEST(ForEachListed, SkipsEmptyValues) {
  std::vector<std::string> seen;
  for_each_listed(",t1,,t2,", [&](std::string_view value) { seen.emplace_back(value); });
  EXPECT_EQ(seen, (std::vector<std::string>{"t1", "t2"}));
}

}  // namespace
}  // namespace fasplice
