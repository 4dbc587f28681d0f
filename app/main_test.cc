// The built program's answer to -version and -h: printed before any file is opened.
#include <gtest/gtest.h>

#include <string>

#include "app/options.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::ScratchDir;

TEST(Program, PrintsVersionOrHelpWithoutReadingOrWritingAFile) {
  const struct {
    const char* flag;
    std::string output;
  } cases[] = {{"--version", version_text()}, {"-version", version_text()}, {"-h", help_text()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    ScratchDir dir;
    dir.write("in.fa", ">a\nACGT\n");
    dir.write("is.fa", ">b\nTT\n");
    // A read of in.fa would write in.fa.fai beside it.
    const auto outcome = testing_support::run_fasplice(
        dir,
        {"-in", "in.fa", "-is", "is.fa", "-start", "1", "-end", "2", "-out", "out.fa", c.flag});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, c.output);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(testing_support::names_in(dir.folder()),
              (std::vector<std::string>{"in.fa", "is.fa"}));
  }
}

}  // namespace
}  // namespace fasplice
