/*
 * Checks how the attribute column of GFF3 and GTF lines is read and written: lookup by key, the
 * walk over the pairs, the read of the GTF names, and the suffix that gives copied features their
 * own IDs. The larger tests run tables of input text and expected result. The writing tests also
 * read their output back with find_attribute(), so that reader and writer agree on what a key and
 * a value are.
 */
#include "annotate/feature_attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace fasplice {
namespace {

// An absent key gives an empty string here, so these cases cannot tell it from a key with an empty
// value; find_attribute() can. The near misses are "Parents" and "gene_idx" ahead of the key
// wanted, and the "ID=" inside the value of Name.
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

// A semicolon ends a pair even within quotes: a "x;y" gives a the value "x with its lone quote
// kept, and the rest, y", has no space after a key and gives no pair. A GTF value loses its quotes
// only where two surround it, so """ leaves one quote.
TEST(ForEachAttribute, SplitsAtEverySemicolonAndTrimsGtfValues) {
  const auto gff3 = AnnotationFormat::kGff3, gtf = AnnotationFormat::kGtf;
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // GFF3 pairs split at their first '=' (ID=a=b gives a=b) and keep the spaces and quotes of the
  // value; a piece with an empty key, as =x, is passed over.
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
  // Without the names, gene_name stays empty though the text has one; names_read tells that apart
  // from a line that lacks it.
  const GtfNames ids = read_gtf_names(attributes, false);
  // The first gene_id counts even when its value is empty: the later "g2" does not replace it.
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

// In GFF3 each item of a Parent list takes the suffix, the empty ones too: ",p," becomes
// "_2,p_2,_2". In GTF it goes before the closing quote, or straight after an unquoted value and
// ahead of the spaces that follow.
TEST(AppendWithIdSuffix, SuffixesEachIdValueAndKeepsTheRestByteForByte) {
  const auto gff3 = AnnotationFormat::kGff3, gtf = AnnotationFormat::kGtf;
  const struct {
    AnnotationFormat format;
    std::string attributes, written;
  } cases[] = {
      {gff3, "ID=t1;Parent=g1,g2;Name=t1", "ID=t1_2;Parent=g1_2,g2_2;Name=t1"},
      {gff3, " ID=a;Parent=,p,;IDs=x;ID=b;", " ID=a_2;Parent=_2,p_2,_2;IDs=x;ID=b_2;"},
      {gff3, "ID;=x;Note=ID=y", "ID;=x;Note=ID=y"},
      {gff3, ".", "."},
      {gtf, R"(gene_id "g"; transcript_id "t"; gene_name "g";)",
       R"(gene_id "g_2"; transcript_id "t_2"; gene_name "g";)"},
      {gtf, R"(  gene_id  g ; transcript_id "t 1"  )",
       R"(  gene_id  g_2 ; transcript_id "t 1_2"  )"},
      {gtf, R"(gene_id;gene_idx "a"; gene_id "")", R"(gene_id;gene_idx "a"; gene_id "_2")"},
      // Where the value has one quote, or quotes that do not surround it, it is read unquoted.
      {gtf, R"(gene_id "g; transcript_id t")", R"(gene_id "g_2; transcript_id t"_2)"},
      {gtf, R"(gene_id ab"c"; transcript_id   )", R"(gene_id ab"c"_2; transcript_id   _2)"},
  };
  for (const auto& c : cases) {
    std::string written;
    append_with_id_suffix(c.format, c.attributes, "_2", written);
    EXPECT_EQ(written, c.written) << c.attributes;
    // The IDs read back are the IDs read before with the suffix: the reservations and checks of
    // the written IDs hold for what is written.
    for (std::string_view key : {"ID", "gene_id", "transcript_id"}) {
      // Parent is not among the keys: its list takes one suffix per item, so "g1,g2" does not read
      // back as the old value plus "_2".
      const auto before = find_attribute(c.format, c.attributes, key);
      const auto after = find_attribute(c.format, written, key);
      ASSERT_EQ(before.has_value(), after.has_value()) << c.attributes << " / " << key;
      if (before) {
        EXPECT_EQ(*after, std::string(*before) + "_2") << c.attributes << " / " << key;
      }
    }
  }
}

TEST(AppendAttribute, WritesWhatForEachAttributeReads) {
  for (const AnnotationFormat format : {AnnotationFormat::kGff3, AnnotationFormat::kGtf}) {
    std::string written;
    append_attribute(format, "lift_change", "split", written);
    EXPECT_EQ(written,
              format == AnnotationFormat::kGtf ? R"(lift_change "split")" : "lift_change=split");
    EXPECT_EQ(find_attribute(format, written, "lift_change"), "split");
    // A key that only begins the written one is absent, not present with an empty value.
    EXPECT_EQ(find_attribute(format, written, "lift"), std::nullopt);
  }
}

// Leading, doubled and trailing commas give no call, unlike append_with_id_suffix(), which
// suffixes empty items as well.
TEST(ForEachListed, SkipsEmptyValues) {
  std::vector<std::string> seen;
  for_each_listed(",t1,,t2,", [&](std::string_view value) { seen.emplace_back(value); });
  EXPECT_EQ(seen, (std::vector<std::string>{"t1", "t2"}));
}

}  // namespace
}  // namespace fasplice
