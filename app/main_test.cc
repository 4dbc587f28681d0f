// The built program's answer to -version and -h: printed before any file is opened.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "app/options.h"
#include "tests/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::ScratchDir;

struct Outcome {
  int status = -1;
  std::string output;  // standard output and standard error together
};

Outcome run_in(const ScratchDir& dir, const std::string& arguments) {
  const std::string command =
      "cd '" + dir.folder() + "' && '" FASPLICE_BINARY "' " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  Outcome outcome;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    outcome.output.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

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
    const Outcome outcome =
        run_in(dir, std::string("-in in.fa -is is.fa -start 1 -end 2 -out out.fa ") + c.flag);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_EQ(testing_support::names_in(dir.folder()),
              (std::vector<std::string>{"in.fa", "is.fa"}));
  }
}

}  // namespace
}  // namespace fasplice
