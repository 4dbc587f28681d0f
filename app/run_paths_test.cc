/*
 * Builds edit requests over files in a scratch folder and checks what RunPaths makes of them:
 * which pairs of files it refuses, which folders it lists for locking and when it turns down an
 * index. The first test crosses the roles in kOutputs with those of both lists, and field() turns
 * a role's key into the member of the request to change. Results are compared as text, with "no
 * error" standing for a call that threw nothing. RunPaths looks at the file system when it is
 * constructed, so each case lays out its files and links first.
 */
#include "app/run_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/io/error.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::error_of;
using testing_support::ScratchDir;

// A file of the run: the option's key and what is added to its path.
struct Role {
  std::string key;
  std::string suffix;
};

const std::vector<Role> kOutputs = {
    {"output", ""},     {"output", ".fai"},        {"output", ".gzi"},
    {"chain", ""},      {"lifted-annotation", ""}, {"lifted-annotation", ".unmapped"},
    {"undo-chain", ""},
};
const std::vector<Role> kInputs = {
    {"input", ""},     {"insert", ""},    {"annotation", ""}, {"add-annotation", ""}, {"batch", ""},
    {"input", ".fai"}, {"input", ".gzi"}, {"insert", ".fai"}, {"insert", ".gzi"},
};

// Returns a reference, so that a test can both read a path and replace it. A key that matches none
// of the names falls through to the batch path, so a new key in the lists above needs its own line
// here.
std::string& field(EditRequest& args, const std::string& key) {
  if (key == "input") return args.input;
  if (key == "insert") return args.insert;
  if (key == "output") return args.output;
  if (key == "chain") return args.chain;
  if (key == "undo-chain") return args.undo_chain;
  if (key == "annotation") return args.annotation;
  if (key == "lifted-annotation") return args.lifted_annotation;
  if (key == "add-annotation") return args.add_annotation;
  return args.batch;
}

// A run with every input present and the outputs not yet written.
EditRequest every_file_in(const ScratchDir& dir) {
  EditRequest args;
  args.input = dir.write("in.fa", ">a\nACGT\n");
  args.insert = dir.write("is.fa", ">b\nTT\n");
  args.annotation = dir.write("ann.gtf", "");
  args.add_annotation = dir.write("add.gtf", "");
  args.batch = dir.write("edits.tsv", "");
  args.output = dir.path("out.fa");
  args.chain = dir.path("out.chain");
  args.lifted_annotation = dir.path("lift.gtf");
  return args;
}

// The object is built inside the lambda, so an error from the constructor would come back as text
// too.
std::string refusal(const EditRequest& args) {
  return error_of([&] { RunPaths(args).refuse_shared_files(); });
}

// By name, both options end at the same path text; the links give one file two names, which a
// comparison of the given paths alone would miss.
enum class Way { kName, kSymbolicLink, kHardLink };
const char* way_name(Way way) {
  return way == Way::kName ? "by name" : way == Way::kSymbolicLink ? "by symlink" : "by hard link";
}

// Every output against every other file of the run, made one file by name, by a symbolic link or
// by a hard link: refused, naming both options and paths, but for -out over -in and -lift over
// -ann.
TEST(RunPaths, RefusesAnOutputOnAnyOtherFileOfTheRunButTheEditsInPlace) {
  std::vector<Role> others = kOutputs;
  others.insert(others.end(), kInputs.begin(), kInputs.end());
  int refused = 0, allowed = 0;
  for (const Role& output : kOutputs) {
    for (const Role& other : others) {
      if (other.key == output.key && other.suffix == output.suffix) continue;
      // A path built on another's cannot be made that other's file.
      if (other.key == output.key && (output.suffix.empty() || other.suffix.empty())) continue;
      for (const Way way : {Way::kName, Way::kSymbolicLink, Way::kHardLink}) {
        const bool both_added = !output.suffix.empty() && !other.suffix.empty();
        // Where both end in .fai, one name would also need one base path, so the options' own
        // files would be shared as well.
        if (way == Way::kName && both_added) continue;  // two names ending apart
        // A new folder for each case, so that a file or link left by one cannot make two paths of
        // the next one file.
        ScratchDir dir;
        EditRequest args = every_file_in(dir);
        args.undo_chain = dir.path("back.chain");
        // The other file, the one both lead to.
        std::string shared;
        if (other.suffix.empty()) {
          // The name carries the output's suffix so that the output can be led to it by its base
          // path: for output .fai on input, the input becomes shared.fai and the output is set to
          // shared.
          const std::string name = way == Way::kName ? "shared" + output.suffix : "shared";
          shared = field(args, other.key) = dir.path(name);
        } else {
          shared = field(args, other.key) + other.suffix;
        }
        testing_support::write_file(shared, "content");
        // The output led to it.
        std::string output_path = shared;
        if (way == Way::kName) {
          if (!output.suffix.empty())
            field(args, output.key) = dir.path("shared");
          else
            field(args, output.key) = shared;
        } else {
          // An added file keeps its place beside its option's path, as out.fa.fai, and the link is
          // made there. An option's own path moves to "lead", a name not yet taken in this folder,
          // since making either kind of link fails where the name exists.
          output_path = field(args, output.key) + output.suffix;
          if (output.suffix.empty()) output_path = field(args, output.key) = dir.path("lead");
          const int made = way == Way::kSymbolicLink
                               ? ::symlink(shared.c_str(), output_path.c_str())
                               : ::link(shared.c_str(), output_path.c_str());
          ASSERT_EQ(made, 0) << output_path;
        }
        const std::string label =
            output.key + output.suffix + " on " + other.key + other.suffix + " " + way_name(way);
        SCOPED_TRACE(label);
        // Two indexes do not count as in place here: with out.fa.fai linked to in.fa.fai while
        // out.fa and in.fa are different files, the run must be refused.
        const bool in_place = output.suffix.empty() && other.suffix.empty() &&
                              ((output.key == "output" && other.key == "input") ||
                               (output.key == "lifted-annotation" && other.key == "annotation"));
        const std::string message = refusal(args);
        if (in_place) {
          EXPECT_EQ(message, "no error");
          ++allowed;
          continue;
        }
        ++refused;
        // Looked for one by one, since the wording for two outputs differs from that for an output
        // on an input, and the order of two outputs does not matter here.
        for (const std::string& part :
             {option_label(output.key), "'" + output_path + "'", option_label(other.key),
              "'" + (other.suffix.empty() ? field(args, other.key) : shared) + "'"}) {
          EXPECT_NE(message.find(part), std::string::npos) << message << "\nlacks " << part;
        }
      }
    }
  }
  EXPECT_EQ(allowed, 6);  // two pairs, three ways each
  // The loops give 273 now: 7 outputs with 15 others each, less 6 pairs built on one path, are 99
  // pairs; three ways each make 297, less 18 by-name cases with two suffixes and the 6 allowed.
  // The loose bound catches a skip that drops too many cases.
  EXPECT_GT(refused, 150);
}

TEST(RunPaths, AllowsTheEditInPlaceWithItsIndexesAndOutputsWrittenDirectly) {
  ScratchDir dir;
  const EditRequest files = every_file_in(dir);
  dir.write("in.fa.fai", "a\t4\t3\t4\t5\n");
  dir.write("in.fa.gzi", "");
  // The link's text is relative to its own folder, so it leads to the in.fa beside it.
  ASSERT_EQ(::symlink("in.fa", dir.path("link.fa").c_str()), 0);
  ASSERT_EQ(::link(dir.path("in.fa").c_str(), dir.path("hard.fa").c_str()), 0);
  // The index of hard.fa is looked for beside that name, so it needs its own link to be one file
  // with the input's index.
  ASSERT_EQ(::link(dir.path("in.fa.fai").c_str(), dir.path("hard.fa.fai").c_str()), 0);
  const struct {
    const char* name;
    std::string output, chain, lifted;
  } cases[] = {
      {"in place", files.input, files.chain, files.lifted_annotation},
      {"in place, spelled otherwise", dir.folder() + "/./in.fa", "", ""},
      {"in place through a link", dir.path("link.fa"), "", ""},
      {"in place through hard links, the indexes too", dir.path("hard.fa"), "", ""},
      {"the lift in place", files.output, "", files.annotation},
      {"written directly", "/dev/null", "/dev/null", "/dev/null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditRequest args = files;
    args.output = c.output;
    args.chain = c.chain;
    args.lifted_annotation = c.lifted;
    EXPECT_EQ(refusal(args), "no error");
  }
}

// A descriptor of this process leads to its file, which it appends to: never over an input, nor
// over a file that another output replaces; beside another descriptor's output it is allowed.
TEST(RunPaths, RefusesAnOutputWrittenDirectlyIntoAnInputOrIntoAReplacedOutput) {
  ScratchDir dir;
  const EditRequest files = every_file_in(dir);
  // Has to stay open until the last check that uses it: the /dev/fd path leads to in.fa only while
  // the descriptor is open.
  const int appending = ::open(files.input.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appending, 0);
  const std::string descriptor = "/dev/fd/" + std::to_string(appending);
  EditRequest args = files;
  args.output = descriptor;
  EXPECT_EQ(refusal(args), "-out/--output '" + descriptor + "' is the same file as -in/--input '" +
                               files.input + "': the output would replace that input");
  // The output over the input would pass alone as an edit in place. The chain leads to the same
  // in.fa, and the exact text expected shows that the clash of the two outputs is reported, not
  // the chain's clash with the input.
  args = files;
  args.chain = descriptor;
  args.output = files.input;
  EXPECT_EQ(refusal(args), "-out/--output '" + files.input + "' and -chain/--chain '" + descriptor +
                               "' are the same file: one output would overwrite the other");
  args = files;
  // The output holds the path of log.txt just long enough to open it, then names the descriptor.
  // The two spellings below lead to one open file, to which both outputs append.
  args.output = dir.write("log.txt", "");
  const int log = ::open(args.output.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  args.output = "/proc/self/fd/" + std::to_string(log);
  args.chain = "/dev/fd/" + std::to_string(log);
  EXPECT_EQ(refusal(args), "no error");
  ::close(log);
  ::close(appending);
}

TEST(RunPaths, NamesTheFoldersThatReceiveReplacedOutputs) {
  ScratchDir dir;
  for (const char* folder : {"a", "b", "c", "target"}) {
    ASSERT_EQ(::mkdir(dir.path(folder).c_str(), 0755), 0);
  }
  dir.write("target/o.fa", "");
  // Resolved from a/, the link leads to target/o.fa, so the folder expected for this output is
  // target, where the file is replaced, and not a.
  ASSERT_EQ(::symlink("../target/o.fa", dir.path("a/link.fa").c_str()), 0);
  EditRequest args = every_file_in(dir);
  args.output = dir.path("a/link.fa");
  args.chain = dir.path("b/x.chain");
  args.lifted_annotation = dir.path("c/x.gtf");
  // Repeats are kept: the lifted annotation and its .unmapped file each give c. The output's
  // indexes give nothing, as neither stands yet.
  EXPECT_EQ(
      RunPaths(args).folders_receiving_outputs(),
      (std::vector<std::string>{dir.path("target"), dir.path("b"), dir.path("c"), dir.path("c")}));
  // An index beside the output is replaced only where one stands, and where it leads.
  dir.write("a/link.fa.fai", "");
  // Nothing exists at c/o.gzi, yet c is expected below: a dangling link counts as standing. The
  // .fai is a plain file beside the link a/link.fa, so it gives a, not target.
  ASSERT_EQ(::symlink("../c/o.gzi", dir.path("a/link.fa.gzi").c_str()), 0);
  args.chain = args.lifted_annotation = args.annotation = args.add_annotation = "";
  EXPECT_EQ(RunPaths(args).folders_receiving_outputs(),
            (std::vector<std::string>{dir.path("target"), dir.path("a"), dir.path("c")}));
  args.output = "/dev/null";
  EXPECT_TRUE(RunPaths(args).folders_receiving_outputs().empty());
}

// With -wi the index beside the output is written whatever stands there: its folder is locked, and
// an output with no file to stand beside (a pipe, a device, a descriptor) is refused.
TEST(RunPaths, WithIndexTheOutputMustBeAFileAndItsFolderIsLocked) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir(dir.path("a").c_str(), 0755), 0);
  // No process reads this pipe, so opening it for writing would block the test; RunPaths has to
  // judge it without opening it.
  ASSERT_EQ(::mkfifo(dir.path("fifo.fa").c_str(), 0644), 0);
  EditRequest args;
  args.input = dir.write("in.fa", ">a\nACGT\n");
  args.insert = dir.write("is.fa", ">b\nTT\n");
  args.output = dir.path("a/out.fa");
  args.with_index = true;
  // One entry each for out.fa, its .fai and its .gzi, though none of them exists yet.
  EXPECT_EQ(RunPaths(args).folders_receiving_outputs(),
            (std::vector<std::string>{dir.path("a"), dir.path("a"), dir.path("a")}));
  EXPECT_EQ(error_of([&] { RunPaths(args).refuse_index_of_stream(); }), "no error");
  for (const std::string& direct :
       {std::string("/dev/stdout"), std::string("/dev/null"), dir.path("fifo.fa")}) {
    SCOPED_TRACE(direct);
    args.output = direct;
    EXPECT_EQ(error_of([&] { RunPaths(args).refuse_index_of_stream(); }),
              "argument -wi/--with-index: -out/--output '" + direct +
                  "' is written directly (a pipe, a device or a descriptor such as /dev/stdout), "
                  "not as a file: no index can stand beside it");
    // Checked while with_index is still set: a direct output gives no folder for its indexes
    // either.
    EXPECT_TRUE(RunPaths(args).folders_receiving_outputs().empty());
    // The same path passes without the flag, so the refusal comes from asking for the index. The
    // flag is set again for the next path, as args outlives the turn of the loop.
    args.with_index = false;
    EXPECT_EQ(error_of([&] { RunPaths(args).refuse_index_of_stream(); }), "no error");
    args.with_index = true;
  }
}

}  // namespace
}  // namespace fasplice
