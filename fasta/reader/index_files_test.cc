// Index paths that hold something else than a regular file, and inputs without an index path.
#include "fasta/reader/index_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::names_in;
using testing_support::run_in_child;
using testing_support::ScratchDir;

class IndexFilesTest : public testing_support::ScratchDirTest {
 protected:
  // Runs `body` in a child that a blocking open would leave waiting: SIGALRM ends it instead.
  static std::string without_waiting(const std::function<std::string()>& body) {
    // The alarm is set inside the child, so each body gets its own five seconds and the signal
    // ends that child, not the test program.
    return run_in_child([&] {
      ::alarm(5);
      return body();
    });
  }
};

TEST_F(IndexFilesTest, IndexPathThatIsNotARegularFileIsReadAsAbsentAndNeverWritten) {
  const std::string fasta = scratch_.write("g.fa", ">chr1\nACGT\n");
  // Fits g.fa: the header ">chr1" and its line feed take 6 bytes, so the 4 residues start at
  // offset 6, on a line of 4 residues and 5 bytes.
  scratch_.write("good.fai", "chr1\t4\t6\t4\t5\n");
  ASSERT_EQ(::mkfifo(path("fifo.fai").c_str(), 0600), 0);
  // A link to /dev/zero gives a device at the index path without the privilege that creating a
  // device node needs.
  ASSERT_EQ(::symlink("/dev/zero", path("device.fai").c_str()), 0);
  const int fasta_fd = ::open(fasta.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fasta_fd, 0);
  // The regular file is the control: it shows that "absent" in the other two cases comes from the
  // kind of file, not from the setup.
  const struct {
    const char* name;
    std::string found;
  } cases[] = {{"good.fai", "1 record"}, {"fifo.fai", "absent"}, {"device.fai", "absent"}};
  for (const auto& c : cases) {
    EXPECT_EQ(without_waiting([&] {
                const auto index = read_index_file(fasta_fd, path(c.name));
                return index ? std::to_string(index->records.size()) + " record" : "absent";
              }),
              c.found)
        << c.name;
  }
  ::close(fasta_fd);
  EXPECT_EQ(without_waiting([&] {
              write_index_file(path("fifo.fai"), "chr1\t4\t6\t4\t5\n");
              return std::string("done");
            }),
            "done");
  // Returning in time is not enough: a new file renamed into place would not block either, but
  // would leave a regular file here.
  EXPECT_TRUE(std::filesystem::is_fifo(path("fifo.fai")));
}

TEST_F(IndexFilesTest, BlockIndexIsNeverWrittenOverAFifoNorBesideAPipedInput) {
  if (std::system("command -v bgzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "bgzip is needed";
  scratch_.write("g.fa", ">chr1\nACGT\n");
  // With -c the output goes to the redirected file, so g.fa stays in the folder and is expected in
  // the listing at the end.
  ASSERT_EQ(std::system(("bgzip -c '" + path("g.fa") + "' > '" + path("g.fa.gz") + "'").c_str()),
            0);
  const std::string bgzf = ScratchDir::read(path("g.fa.gz"));
  ASSERT_EQ(::mkfifo(path("g.fa.gz.gzi").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(path("piped.gz").c_str(), 0600), 0);

  EXPECT_EQ(without_waiting([&] {
              // Passing true asks for a block index even where none exists, so the call can't
              // return early for want of a `.fai`.
              keep_block_index_right(*open_byte_source(path("g.fa.gz")), true);
              // Opening a FIFO for writing waits until a reader opens it, so the writer needs a
              // thread of its own while the source is opened below.
              std::thread writer([&] {
                const int fd = ::open(path("piped.gz").c_str(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0 && ::write(fd, bgzf.data(), bgzf.size()) > 0) ::close(fd);
              });
              std::unique_ptr<ByteSource> piped = open_byte_source(path("piped.gz"));
              writer.join();
              keep_block_index_right(*piped, true);
              return std::string("done");
            }),
            "done");
  EXPECT_TRUE(std::filesystem::is_fifo(path("g.fa.gz.gzi")));
  // The full listing shows both that no piped.gz.gzi was made and that no temporary file was left
  // behind.
  EXPECT_EQ(names_in(folder_),
            (std::vector<std::string>{"g.fa", "g.fa.gz", "g.fa.gz.gzi", "piped.gz"}));
}

}  // namespace
}  // namespace fasplice
