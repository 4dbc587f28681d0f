/*
 * Checks a group of outputs from outside, through the content, links, permissions and names in a
 * scratch folder. The tests cover the three ways a group can end: a commit that succeeds, one that
 * fails at a chosen file, and a group destroyed without a commit. Failure is provoked by deleting
 * a temporary file between add() and commit(). Comparing the full list of names also catches
 * hidden files that were left over.
 */
#include "base/io/output_group.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/io/error.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::error_of;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::write_file;

class OutputGroupTest : public testing_support::ScratchDirTest {
 protected:
  // Adds to `outputs` a file for `name` holding `content`.
  void add(OutputGroup& outputs, const std::string& name, const std::string& content) {
    // The group takes over the open file; the content sits under the hidden name until commit().
    ReplacingFile file = ReplacingFile::create(path(name));
    file.write(content.data(), content.size());
    outputs.add(std::move(file));
  }

  // Removes the temporary file written for `name`, so that putting it in place fails.
  void lose_temporary_file_of(const std::string& name) {
    for (const std::string& entry : names_in(folder_)) {
      // The prefix alone is ambiguous: ".genome.fa." also begins the temporary name of
      // genome.fa.fai. The length decides, as two dots and six suffix characters add 8: 17 bytes
      // for genome.fa, 21 for genome.fa.fai.
      if (entry.starts_with("." + name + ".") && entry.size() == name.size() + 8) {
        ASSERT_EQ(::unlink(path(entry).c_str()), 0);
        return;
      }
    }
    // Without this, a test could go on with nothing deleted and see a commit that succeeds.
    FAIL() << "no temporary file for " << name;
  }
};

TEST_F(OutputGroupTest, EveryFileChangesAtTheCommitKeepingLinksAndPermissions) {
  write_file(path("genome.fa"), "old genome");
  // A mode that differs from the usual 0644, so that keeping it is visible in the check below.
  ASSERT_EQ(::chmod(path("genome.fa").c_str(), 0640), 0);
  write_file(path("target.chain"), "old chain");
  std::filesystem::create_symlink("target.chain", path("edit.chain"));
  write_file(path("stale.fai"), "stale");

  OutputGroup outputs;
  add(outputs, "genome.fa", "new genome");
  add(outputs, "edit.chain", "new chain");
  add(outputs, "lifted.gff", "new annotation");
  outputs.remove_when_committed(path("stale.fai"));
  // Adding files and naming a path to remove must not touch the visible paths yet.
  EXPECT_EQ(read_file(path("genome.fa")), "old genome");
  EXPECT_EQ(read_file(path("edit.chain")), "old chain");
  EXPECT_FALSE(std::filesystem::exists(path("lifted.gff")));
  EXPECT_TRUE(std::filesystem::exists(path("stale.fai")));
  outputs.commit();

  EXPECT_EQ(read_file(path("genome.fa")), "new genome");
  // The output was added as edit.chain, yet the new content has to arrive in the file that the
  // link points to, with the link itself kept.
  EXPECT_EQ(read_file(path("target.chain")), "new chain");
  EXPECT_TRUE(std::filesystem::is_symlink(path("edit.chain")));
  EXPECT_EQ(read_file(path("lifted.gff")), "new annotation");
  struct stat info;
  ASSERT_EQ(::stat(path("genome.fa").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // Neither stale.fai nor any hidden name is left.
  EXPECT_EQ(names_in(folder_),
            (std::vector<std::string>{"edit.chain", "genome.fa", "lifted.gff", "target.chain"}));
}

// Whichever file fails to be put in place, the ones put in place before it are put back: every
// path holds its old content, or is absent where it was, and no temporary file stays.
TEST_F(OutputGroupTest, FileThatCannotBePutInPlaceLeavesEveryPathAsItWas) {
  const std::vector<std::string> names = {"genome.fa", "genome.fa.fai", "edit.chain", "lifted.gff",
                                          "lifted.gff.unmapped"};
  // Each round fails one position later, so the rollback grows from no installed file to four. It
  // has to cover both kinds: files exchanged with an old one, and files created where there was
  // none, such as edit.chain.
  for (std::size_t failing = 0; failing < names.size(); ++failing) {
    SCOPED_TRACE(names[failing]);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directory(folder_);
    // Old files for some paths (kept as a link for one), none for the others.
    write_file(path("genome.fa"), "old genome");
    write_file(path("genome.fa.fai"), "old index");
    write_file(path("target.gff"), "old annotation");
    std::filesystem::create_symlink("target.gff", path("lifted.gff"));
    write_file(path("stale.fai"), "stale");
    // Taken before the outputs are created, so it holds no temporary names.
    const std::vector<std::string> before = names_in(folder_);

    OutputGroup outputs;
    for (const std::string& name : names) add(outputs, name, "new " + name);
    outputs.remove_when_committed(path("stale.fai"));
    // lifted.gff is a link, so its temporary file is named after the target, target.gff.
    lose_temporary_file_of(names[failing] == "lifted.gff" ? "target.gff" : names[failing]);
    const std::string error = error_of([&] { outputs.commit(); });

    // Position 0 means that the message begins with the error of the step that failed.
    EXPECT_EQ(error.find("cannot replace '" + path(names[failing]) + "'"), 0u) << error;
    // This text would appear only if a rollback step had failed too.
    EXPECT_EQ(error.find("put back"), std::string::npos) << error;
    EXPECT_EQ(read_file(path("genome.fa")), "old genome");
    EXPECT_EQ(read_file(path("genome.fa.fai")), "old index");
    EXPECT_EQ(read_file(path("target.gff")), "old annotation");
    EXPECT_TRUE(std::filesystem::is_symlink(path("lifted.gff")));
    // Also shows that stale.fai, set aside before the failure, is back under its name.
    EXPECT_EQ(names_in(folder_), before);
  }
}

TEST_F(OutputGroupTest, GroupNeverCommittedLeavesNothingBehind) {
  write_file(path("genome.fa"), "old genome");
  {
    OutputGroup outputs;
    add(outputs, "genome.fa", "new genome");
    add(outputs, "edit.chain", "new chain");
    // A path can be both replaced and listed for removal here, because without commit() neither
    // takes effect.
    outputs.remove_when_committed(path("genome.fa"));
  }
  EXPECT_EQ(read_file(path("genome.fa")), "old genome");
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"genome.fa"});
}

}  // namespace
}  // namespace fasplice
