// Every option of the table is documented wherever a user looks: the manual page gives each a
// paragraph of its own, the README's option table a row, and the bash completion offers each
// form (and no option names where a value is due).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::read_file;
using testing_support::ScratchDir;

std::string source_file(const std::string& name) {
  return read_file(std::string(FASPLICE_SOURCE_DIR) + "/" + name);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The words of a line of roff, its escaped dashes read as dashes and its quotes and commas as
// spaces.
std::vector<std::string> roff_words(std::string line) {
  for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
  for (char& c : line) {
    if (c == '"' || c == ',') c = ' ';
  }
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool names_both(const std::vector<std::string>& words, const OptionForms& option) {
  bool short_form = false, long_form = false;
  for (const std::string& word : words) {
    short_form = short_form || word == option.short_form;
    long_form = long_form || word == option.long_form;
  }
  return short_form && long_form;
}

TEST(OptionDocuments, TheManualPageGivesEveryOptionAParagraphOfItsOwn) {
  // The tags of the OPTIONS section: the line after each .TP.
  std::vector<std::vector<std::string>> tags;
  bool in_options = false, tag_next = false;
  for (const std::string& line : lines_of(source_file("doc/fasplice.1"))) {
    if (line.starts_with(".SH")) in_options = line == ".SH OPTIONS";
    if (!in_options) continue;
    if (tag_next) tags.push_back(roff_words(line));
    tag_next = line == ".TP";
  }
  ASSERT_FALSE(tags.empty()) << "no OPTIONS section in doc/fasplice.1";
  for (const OptionForms& option : option_forms()) {
    bool found = false;
    for (const auto& tag : tags) found = found || names_both(tag, option);
    EXPECT_TRUE(found) << option.short_form << ", " << option.long_form
                       << ": no .TP paragraph in the OPTIONS section of doc/fasplice.1";
  }
}

TEST(OptionDocuments, TheReadmeTableHasARowForEveryOption) {
  std::vector<std::string> rows;
  for (const std::string& line : lines_of(source_file("README.md"))) {
    if (line.starts_with("| `-")) rows.push_back(line);
  }
  for (const OptionForms& option : option_forms()) {
    const std::string cell =
        "| `" + std::string(option.short_form) + "`, `" + std::string(option.long_form) + "` |";
    bool found = false;
    for (const std::string& row : rows) found = found || row.starts_with(cell);
    EXPECT_TRUE(found) << cell << " starts no row of README.md";
  }
}

TEST(OptionDocuments, TheBashCompletionOffersEveryFormAndNoOptionWhereAValueIsDue) {
  ScratchDir dir;  // empty: no file names to offer
  std::string forms;
  for (const OptionForms& option : option_forms()) {
    forms.append(" ").append(option.short_form).append(" ").append(option.long_form);
  }
  // The offers for "fasplice -", then for the word after each form, one line each.
  const std::string script =
      "source \"$1\"; shift\n"
      "COMP_WORDS=(fasplice -); COMP_CWORD=1; _fasplice; echo \"${COMPREPLY[*]}\"\n"
      "for form; do COMP_WORDS=(fasplice \"$form\" ''); COMP_CWORD=2; COMPREPLY=(); _fasplice\n"
      "  echo \"${COMPREPLY[*]}\"; done\n";
  dir.write("offers.sh", script);
  const std::string command = "cd '" + dir.folder() + "' && bash offers.sh '" +
                              FASPLICE_SOURCE_DIR + "/completion/fasplice.bash'" + forms +
                              " > offers.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir.path("offers.txt"));
  const std::vector<std::string> offers = lines_of(read_file(dir.path("offers.txt")));
  const std::vector<OptionForms> options = option_forms();
  ASSERT_EQ(offers.size(), 1 + 2 * options.size()) << read_file(dir.path("offers.txt"));
  std::vector<std::string> offered_for_dash;
  std::istringstream words(offers[0]);
  for (std::string word; words >> word;) offered_for_dash.push_back(word);
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionForms& option = options[i];
    EXPECT_TRUE(names_both(offered_for_dash, option))
        << option.short_form << ", " << option.long_form << " are not offered after '-'";
    for (std::size_t form = 0; form < 2; ++form) {
      const std::string& after = offers[1 + 2 * i + form];
      const std::string_view name = form == 0 ? option.short_form : option.long_form;
      // After an option without value, any option may follow.
      const bool offers_options = after.find("--input") != std::string::npos;
      EXPECT_EQ(offers_options, !option.takes_value) << "after " << name << ": '" << after << "'";
    }
  }
}

}  // namespace
}  // namespace fasplice
