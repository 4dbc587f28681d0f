/*
 * Runs ReplacingFile against real files, pipes, sockets, links and signals, and judges it by what
 * the filesystem shows afterwards. Most tests take the same path: create, write, then commit or
 * let the object go, with a listing of the scratch folder in between to show whether a temporary
 * file is there. The comparisons of listings count on names_in returning names in sorted order.
 * Steps that would harm the test runner, such as giving up root, redirecting standard output or
 * dying by a signal, happen in a child process. The parent then checks the text or wait status
 * that comes back and the files left behind.
 */
#include "base/io/replacing_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/io/error.h"
#include "tests/support/scratch_dir.h"

namespace fasplice {
namespace {

using testing_support::error_of;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::run_in_child;
using testing_support::write_file;

// The mask keeps the set-user-ID, set-group-ID and sticky bits as well as the nine access bits,
// and drops the file type. stat follows links, so a link reports the mode of its target.
mode_t permission_bits(const std::string& path) {
  struct stat info;
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Without this, permission checks would pass for root, the usual user in containers.
constexpr uid_t kUnprivilegedId = 65534;
// The child can hand back only a string, so this text doubles as a signal: the parent compares the
// message with it and skips the test.
constexpr char kCannotActUnprivileged[] = "cannot act as an unprivileged user here";

// In a child process: gives `folder` and its content to kUnprivilegedId and becomes that user
// when running as root. False when `folder` cannot be reached afterwards.
bool become_unprivileged(const std::string& folder) {
  if (::geteuid() != 0) return true;
  // Ownership moves along with the identity so that the mode bits alone decide what is allowed.
  // lchown changes a symbolic link itself and leaves its target alone.
  if (::lchown(folder.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) return false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (::lchown(entry.path().c_str(), kUnprivilegedId, kUnprivilegedId) != 0) return false;
  }
  // The order matters: once setuid has given up root, the process may no longer change its groups,
  // and root's groups could still grant access.
  if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
      ::setuid(kUnprivilegedId) != 0) {
    return false;
  }
  // A parent folder may bar the new user, and then a test would see "Permission denied" for the
  // wrong reason.
  return ::access(folder.c_str(), X_OK) == 0;
}

// The umask belongs to the whole process and can be read only by setting it, so the constructor
// keeps what umask returns. The destructor restores it even when a failed ASSERT leaves the test
// early.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

class ReplacingFileTest : public testing_support::ScratchDirTest {};

TEST_F(ReplacingFileTest, ExistingFileIsReplacedWholeOnlyAtCommit) {
  const std::string output = path("out.fa");
  // Longer than the new content, so that a write in place without truncation would leave a tail
  // after "NEW\n".
  write_file(output, ">old\nACGTACGTACGTACGTACGTACGT\n");

  ReplacingFile file = ReplacingFile::create(output);
  file.write("NEW\n", 4);
  EXPECT_EQ(read_file(output), ">old\nACGTACGTACGTACGTACGTACGT\n");
  const std::vector<std::string> while_writing = names_in(folder_);
  ASSERT_EQ(while_writing.size(), 2u);
  // The temporary file comes first because '.' sorts before 'o'. rfind from position 0 is a prefix
  // test; with the length check it demands 8 known characters and 6 that vary.
  EXPECT_EQ(while_writing[0].rfind(".out.fa.", 0), 0u) << while_writing[0];
  EXPECT_EQ(while_writing[0].size(), std::string(".out.fa.XXXXXX").size()) << while_writing[0];

  file.commit();
  EXPECT_EQ(read_file(output), "NEW\n");
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"out.fa"});
}

TEST_F(ReplacingFileTest, ReplacedFileKeepsItsPermissionBitsAndNewFileFollowsUmask) {
  // A new file is asked for with 0666, and 0666 without the bits of 027 is 0640.
  ScopedUmask umask(027);
  const std::string existing = path("existing.fa");
  write_file(existing, "old");
  // This umask would turn 0604 into 0600, so the mode survives only if it is set explicitly and
  // not just passed when the temporary file is created.
  ASSERT_EQ(::chmod(existing.c_str(), 0604), 0);

  ReplacingFile replacing = ReplacingFile::create(existing);
  replacing.write("new", 3);
  replacing.commit();
  ReplacingFile creating = ReplacingFile::create(path("new.fa"));
  creating.write("new", 3);
  creating.commit();

  EXPECT_EQ(permission_bits(existing), 0604u);
  EXPECT_EQ(permission_bits(path("new.fa")), 0640u);
}

TEST_F(ReplacingFileTest, UncommittedFileLeavesThePathAsItWas) {
  const std::string existing = path("existing.fa");
  write_file(existing, "old content");
  {
    // The inner scope ends both objects without a commit, so the checks after it see what their
    // destructors leave.
    ReplacingFile replacing = ReplacingFile::create(existing);
    replacing.write("partial", 7);
    ReplacingFile creating = ReplacingFile::create(path("new.fa"));
    creating.write("partial", 7);
    // The old file and two temporary files; new.fa itself must not appear before a commit.
    EXPECT_EQ(names_in(folder_).size(), 3u);
  }
  EXPECT_EQ(read_file(existing), "old content");
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"existing.fa"});
}

TEST_F(ReplacingFileTest, MovedFileCommitsOnceAndAbandonsWhatItHeldBefore) {
  ReplacingFile first = ReplacingFile::create(path("first.fa"));
  first.write("first", 5);
  ReplacingFile second = ReplacingFile::create(path("second.fa"));
  second.write("second", 6);

  ReplacingFile moved(std::move(first));
  moved = std::move(second);  // abandons first.fa's temporary file
  // Counted before the commit, so that the assignment itself has to remove the temporary file for
  // first.fa and keep the one for second.fa.
  EXPECT_EQ(names_in(folder_).size(), 1u);
  moved.commit();

  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"second.fa"});
  EXPECT_EQ(read_file(path("second.fa")), "second");
}

TEST_F(ReplacingFileTest, SymbolicLinkStaysALinkAndItsFinalTargetIsReplaced) {
  // links/out.fa -> ../data/hop.fa -> target.fa: each link relative to its own folder.
  std::filesystem::create_directory(path("links"));
  std::filesystem::create_directory(path("data"));
  write_file(path("data/target.fa"), "old");
  // Under the common umask 022 a new file would get 0644, so finding 0640 at the end shows that
  // the mode came from the final target.
  ASSERT_EQ(::chmod(path("data/target.fa").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("target.fa", path("data/hop.fa").c_str()), 0);
  ASSERT_EQ(::symlink("../data/hop.fa", path("links/out.fa").c_str()), 0);

  ReplacingFile file = ReplacingFile::create(path("links/out.fa"));
  file.write("new", 3);
  EXPECT_EQ(names_in(path("links")), std::vector<std::string>{"out.fa"});
  // The two names already there and the temporary one. It belongs in this folder because a rename
  // cannot cross filesystems, and a link may lead to another one.
  EXPECT_EQ(names_in(path("data")).size(), 3u) << "temporary file beside the target";
  file.commit();

  EXPECT_TRUE(std::filesystem::is_symlink(path("links/out.fa")));
  EXPECT_EQ(std::filesystem::read_symlink(path("links/out.fa")), "../data/hop.fa");
  EXPECT_TRUE(std::filesystem::is_symlink(path("data/hop.fa")));
  EXPECT_EQ(read_file(path("data/target.fa")), "new");
  EXPECT_EQ(permission_bits(path("data/target.fa")), 0640u);
  EXPECT_EQ(names_in(path("data")), (std::vector<std::string>{"hop.fa", "target.fa"}));
}

TEST_F(ReplacingFileTest, DanglingSymbolicLinkGetsItsTargetCreated) {
  ASSERT_EQ(::symlink("target.fa", path("out.fa").c_str()), 0);

  // follow_links reads the link, joins "target.fa" to the link's folder and gets ENOENT there. It
  // returns that path with `exists` false, so the target is created and the link stays.
  ReplacingFile file = ReplacingFile::create(path("out.fa"));
  file.write("new", 3);
  file.commit();

  EXPECT_TRUE(std::filesystem::is_symlink(path("out.fa")));
  EXPECT_EQ(read_file(path("target.fa")), "new");
}

TEST_F(ReplacingFileTest, FileThatIsNotRegularIsWrittenDirectly) {
  ReplacingFile null_device = ReplacingFile::create("/dev/null");
  null_device.write("ACGT\n", 5);
  null_device.commit();
  // Run as root, a replacement would succeed and leave a regular file in place of the device for
  // the whole machine.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

  const std::string fifo = path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Without O_NONBLOCK this open would itself wait for a writer, which the same thread opens only
  // later.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer open
  ASSERT_GE(reader, 0);
  ReplacingFile file = ReplacingFile::create(fifo);
  file.write("ACGT\n", 5);
  file.commit();
  // Zeroed and larger than the 5 bytes expected, so the text ends in a null byte when it becomes a
  // string.
  char received[16] = {};
  EXPECT_EQ(::read(reader, received, sizeof received), 5);
  ::close(reader);
  EXPECT_EQ(std::string(received), "ACGT\n");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"pipe"});
}

// What is in `fd` (non-blocking) now.
std::string available_bytes(int fd) {
  // The loop ends at 0, the end of the stream, or at -1, which is EAGAIN when nothing more is
  // waiting. A blocking descriptor would hang here while its write end is open.
  std::string bytes;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  return bytes;
}

TEST_F(ReplacingFileTest, PathLeadingToAPipeOrSocketIsWrittenDirectly) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK), 0);
  // Linux refuses to open a socket through its /proc link, so this case works only if the bytes go
  // to the descriptor itself.
  int socket_fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, socket_fds), 0);
  const struct {
    std::string path;
    int read_end;
  } cases[] = {
      {"/proc/self/fd/" + std::to_string(pipe_fds[1]), pipe_fds[0]},
      {"/dev/fd/" + std::to_string(pipe_fds[1]), pipe_fds[0]},
      {"/dev/fd/" + std::to_string(socket_fds[1]), socket_fds[0]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ReplacingFile file = ReplacingFile::create(c.path);
    file.write(">r\nAC\n", 6);
    file.commit();
    // Two cases share one pipe; reading all of it here leaves it empty for the next.
    EXPECT_EQ(available_bytes(c.read_end), ">r\nAC\n");
  }
  for (const int fd : {pipe_fds[0], pipe_fds[1], socket_fds[0], socket_fds[1]}) ::close(fd);
}

TEST_F(ReplacingFileTest, PipeWhoseReaderHasGoneFailsTheWriteNamingThePath) {
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. In a
  // child that cannot take the other tests down, and the text of EPIPE is what must come back.
  const std::string message = run_in_child([] {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::string("no pipe");
    const std::string path = "/proc/self/fd/" + std::to_string(pipe_fds[1]);
    ReplacingFile file = ReplacingFile::create(path);
    ::close(pipe_fds[0]);
    // The descriptor number is known only in the child, so the path travels back behind the error
    // text.
    return error_of([&] { file.write("ACGT\n", 5); }) + " | " + path;
  });
  const std::size_t bar = message.find(" | ");
  ASSERT_NE(bar, std::string::npos) << message;
  // For "cannot write '/proc/self/fd/5': Broken pipe | /proc/self/fd/5", the part before the bar
  // is the error and the part from bar + 3 is the path.
  EXPECT_EQ(message.substr(0, bar), "cannot write '" + message.substr(bar + 3) + "': Broken pipe");
}

// Another process's /proc link is a name like any other: the regular file it leads to is replaced.
TEST_F(ReplacingFileTest, OtherProcesssProcLinkToARegularFileReplacesItOrWritesItWhenItHasNoName) {
  const std::string output = path("out.fa");
  write_file(output, "old content");
  // Keeps the old file readable after its name has passed to the new one.
  const int held = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // A link under /proc/self would count as this process's own descriptor and be written where it
  // stands. The same descriptor in another process is reached by name.
  const pid_t holder = ::fork();  // holds `held` too, under its own /proc/PID/fd
  // The alarm ends the holder if a failed assertion leaves the test before the kill at its end.
  if (holder == 0) {
    ::alarm(20);
    for (;;) ::pause();
  }
  const std::string link = "/proc/" + std::to_string(holder) + "/fd/" + std::to_string(held);

  ReplacingFile named = ReplacingFile::create(link);
  named.write("new", 3);
  named.commit();
  EXPECT_EQ(read_file(output), "new");
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"out.fa"});
  char old_bytes[16] = {};
  // 11 is the length of "old content"; truncating and rewriting the file in place would give 3.
  EXPECT_EQ(::pread(held, old_bytes, sizeof old_bytes, 0), 11) << "the old file was replaced";

  // The file behind `held` lost its name at the commit above. Removing its successor empties the
  // folder, so a file created by mistake would show in the last listing.
  ASSERT_EQ(::unlink(output.c_str()), 0);
  // The link still opens, but its text now names no existing file. find_write_target therefore
  // chooses kOpenTruncated and writes through the link.
  ReplacingFile unnamed = ReplacingFile::create(link);
  unnamed.write("unnamed", 7);
  unnamed.commit();
  char written[16] = {};
  // 7 shows that the old content was truncated first; written over it, the result would be the 11
  // bytes "unnamedtent".
  EXPECT_EQ(::pread(held, written, sizeof written, 0), 7);
  EXPECT_EQ(std::string(written), "unnamed");
  EXPECT_TRUE(names_in(folder_).empty());
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(held);
}

// `fasplice ... -out /dev/stdout >> log.txt`: the bytes go where the descriptor stands, with its
// flags, and the file it leads to is never truncated or replaced, whatever its name.
TEST_F(ReplacingFileTest, OwnDescriptorIsWrittenWhereItStandsAndItsFileNeverReplaced) {
  // With O_APPEND the kernel writes at the end whatever the offset, so offset 0 still gives
  // 0123456789NEW. Without it, offset 4 puts NEW over 456 and keeps 789.
  const struct {
    const char* name;
    int flags;
    off_t offset;
    bool unlinked;
    std::string expected;
  } cases[] = {
      {"appended", O_WRONLY | O_APPEND, 0, false, "0123456789NEW"},
      {"at its offset", O_WRONLY, 4, false, "0123NEW789"},
      {"read and write", O_RDWR, 10, false, "0123456789NEW"},
      {"no name left", O_WRONLY | O_APPEND, 0, true, "0123456789NEW"},
  };
  for (const auto& c : cases) {
    const std::string log = path("log.txt");
    // A fixed descriptor number lets the link and the other spellings be written down before the
    // descriptor is open.
    ASSERT_EQ(::symlink(("/dev/fd/" + std::to_string(100)).c_str(), path("to-fd").c_str()), 0);
    for (const std::string& form :
         {std::string("/dev/fd/100"), std::string("/proc/self/fd/100"), path("to-fd")}) {
      SCOPED_TRACE(std::string(c.name) + ", " + form);
      write_file(log, "0123456789");
      const int opened = ::open(log.c_str(), c.flags | O_CLOEXEC);
      // The duplicate shares the open file's flags and offset, so closing the first descriptor
      // leaves 100 with the state that the case asks for.
      ASSERT_EQ(::dup2(opened, 100), 100);
      ::close(opened);
      // A separate open has an offset of its own and can read where 100 is write-only.
      const int reader = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);  // also once unlinked
      ASSERT_EQ(::lseek(100, c.offset, SEEK_SET), c.offset);
      struct stat before;
      ASSERT_EQ(::fstat(100, &before), 0);
      if (c.unlinked) {
        ASSERT_EQ(::unlink(log.c_str()), 0);
      }

      ReplacingFile file = ReplacingFile::create(form);
      // -1 means that there is no temporary file.
      EXPECT_EQ(file.temporary_file_descriptor(), -1);
      file.write("NEW", 3);
      file.commit();
      char content[32] = {};
      EXPECT_EQ(::pread(reader, content, sizeof content, 0),
                static_cast<ssize_t>(c.expected.size()));
      EXPECT_EQ(std::string(content), c.expected);
      if (!c.unlinked) {
        struct stat after;
        ASSERT_EQ(::stat(log.c_str(), &after), 0);
        // Descriptor 100 and `reader` keep the old inode in use, so its number cannot pass to a
        // new file and equal numbers do mean the same file.
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
      }
      // to-fd is there in each case, log.txt only where it was not unlinked.
      EXPECT_EQ(names_in(folder_).size(), c.unlinked ? 1u : 2u) << "a temporary file was left";
      ::close(100);
      ::close(reader);
      ::unlink(log.c_str());
    }
    ::unlink(path("to-fd").c_str());
  }

  // Standard output itself, opened for appending.
  const std::string log = path("stdout.txt");
  write_file(log, "earlier\n");
  // In a child, because putting the log over descriptor 1 would send the test runner's own output
  // there.
  const std::string appended = run_in_child([&] {
    const int opened = ::open(log.c_str(), O_WRONLY | O_APPEND);
    if (opened < 0 || ::dup2(opened, STDOUT_FILENO) != STDOUT_FILENO) return std::string("no fd");
    ReplacingFile file = ReplacingFile::create("/dev/stdout");
    file.write("NEW\n", 4);
    file.commit();
    return read_file(log);
  });
  EXPECT_EQ(appended, "earlier\nNEW\n");
}

TEST_F(ReplacingFileTest, OwnDescriptorNotOpenForWritingIsRefusedAndItsFileKept) {
  const std::string input = path("in.fa");
  write_file(input, ">a\nACGT\n");
  const int read_only = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(read_only, 0);
  const std::string form = "/dev/fd/" + std::to_string(read_only);
  // Refused already at create. The file's own mode would allow a new open for writing, so what
  // counts is how the descriptor was opened.
  EXPECT_EQ(error_of([&] { (void)ReplacingFile::create(form); }),
            "cannot write '" + form + "': Bad file descriptor");
  EXPECT_EQ(read_file(input), ">a\nACGT\n");
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"in.fa"});
  ::close(read_only);
}

TEST_F(ReplacingFileTest, UnusablePathIsReportedWithItsNameAndReason) {
  write_file(path("plain"), "");
  std::filesystem::create_directory(path("folder"));
  ASSERT_EQ(::symlink("folder", path("link_to_folder").c_str()), 0);
  // A folder is refused directly and through a link, since the path is judged by what it opens to.
  // find_write_target gives the empty path ENOENT itself, before any system call.
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {path("folder"), "Is a directory"},
      {path("link_to_folder"), "Is a directory"},
      {path("missing/out.fa"), "No such file or directory"},
      {path("plain/out.fa"), "Not a directory"},
      {"", "No such file or directory"},
  };
  for (const auto& bad : cases) {
    EXPECT_EQ(error_of([&] { (void)ReplacingFile::create(bad.path); }),
              "cannot write '" + bad.path + "': " + bad.reason);
  }
  // A refused path must leave no temporary file, neither beside it nor, in the next check, inside
  // the folder it names.
  EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"folder", "link_to_folder", "plain"}));
  EXPECT_TRUE(names_in(path("folder")).empty());
}

TEST_F(ReplacingFileTest, FileTheUserMayNotWriteIsRefusedAndKept) {
  const std::string output = path("out.fa");
  write_file(output, "old");
  // The folder stays writable, and that alone is enough to rename a new file over this one. The
  // refusal must therefore come from a check of the file's own permissions.
  ASSERT_EQ(::chmod(output.c_str(), 0444), 0);

  // Giving up root cannot be undone, so it is left to a child.
  const std::string message = run_in_child([&] {
    if (!become_unprivileged(folder_)) return std::string(kCannotActUnprivileged);
    return error_of([&] { (void)ReplacingFile::create(output); });
  });
  if (message == kCannotActUnprivileged) GTEST_SKIP() << message;

  EXPECT_EQ(message, "cannot write '" + output + "': Permission denied");
  EXPECT_EQ(read_file(output), "old");
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"out.fa"});
}

TEST_F(ReplacingFileTest, FolderThatTakesNoNewFileIsReportedAndTheFileKept) {
  const std::string output = path("out.fa");
  write_file(output, "old");
  // The opposite case: the file may be written, but the folder takes no new name, so the temporary
  // file is what fails.
  ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);

  const std::string message = run_in_child([&] {
    if (!become_unprivileged(folder_)) return std::string(kCannotActUnprivileged);
    return error_of([&] { (void)ReplacingFile::create(output); });
  });
  // Comes before the skip and the checks, either of which may end the test, so that the scratch
  // folder can be emptied afterwards.
  ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);
  if (message == kCannotActUnprivileged) GTEST_SKIP() << message;

  EXPECT_EQ(message, "cannot create a temporary file for '" + output + "' in '" + folder_ +
                         "': Permission denied");
  EXPECT_EQ(read_file(output), "old");
}

TEST_F(ReplacingFileTest, TerminatingSignalRemovesTemporaryFilesAndEndsTheProcess) {
  // SIGRTMIN is looked up at run time because the C library keeps some real-time signals for
  // itself.
  const int real_time_signal = SIGRTMIN + 2;
  const struct {
    int sent;
    bool ignored_by_caller;  // then the run goes on, and SIGTERM ends it
  } cases[] = {
      {SIGINT, false},  {SIGTERM, false},          {SIGHUP, false},  {SIGQUIT, false},
      {SIGUSR1, false}, {SIGUSR2, false},          {SIGALRM, false}, {SIGPROF, false},
      {SIGSYS, false},  {real_time_signal, false}, {SIGUSR1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sent)) + (c.ignored_by_caller ? ", ignored" : ""));
    const std::string output = path("out.fa");
    write_file(output, "old");
    // The child writes one byte once both temporary files exist; a signal sent earlier could end
    // it before there is anything to remove.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      // SIGQUIT and SIGSYS dump core by default; a limit of 0 keeps core files from being written.
      const struct rlimit no_core = {0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      // Handlers that this process installed earlier are inherited: start from the defaults.
      for (const auto& reset : cases) std::signal(reset.sent, SIG_DFL);
      // Set before create, so that ReplacingFile finds the signal already ignored, as a program
      // started under nohup finds SIGHUP.
      if (c.ignored_by_caller) std::signal(c.sent, SIG_IGN);
      ReplacingFile replacing = ReplacingFile::create(output);
      replacing.write("partial", 7);
      ReplacingFile index = ReplacingFile::create(path("out.fa.fai"));  // a second one at once
      index.write("partial", 7);
      // _exit leaves out the destructors and exit handlers that the child inherited from the test
      // runner.
      if (::write(ready[1], "r", 1) != 1) ::_exit(2);
      ::alarm(10);  // ends a child that the signal failed to end
      // The child must never leave this block, or it would go on as a second test runner.
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte;
    // The parent has closed its own write end, so a child that dies early gives end of file and a
    // failed assertion, not an endless wait.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(names_in(folder_).size(), 3u);

    ASSERT_EQ(::kill(child, c.sent), 0);
    int status = 0;
    if (c.ignored_by_caller) {
      ::usleep(100 * 1000);
      // With WNOHANG, waitpid returns 0 while the child still runs; the pause before it gives a
      // wrongly handled signal time to act.
      EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the ignored signal ended the process";
      EXPECT_EQ(names_in(folder_).size(), 3u);
      // Ignoring one signal must not switch off the cleanup for the others.
      ASSERT_EQ(::kill(child, SIGTERM), 0);
    }
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The child has to die of the signal itself, not exit with a code, so that whoever waits for
    // it learns the real cause.
    EXPECT_EQ(WTERMSIG(status), c.ignored_by_caller ? SIGTERM : c.sent);
    EXPECT_EQ(read_file(output), "old");
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"out.fa"});
  }
}

}  // namespace
}  // namespace fasplice
