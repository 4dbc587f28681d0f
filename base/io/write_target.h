#pragma once

#include <sys/stat.h>

#include <string>

namespace fasplice {

// What a write to a path reaches, decided by what the path opens to, not by how it is spelled.
// ReplacingFile writes by it (see replacing_file.h), and a run compares its paths by it.
struct WriteTarget {
  enum class Way {
    // A regular file or nothing, also through symbolic links: `file` is replaced as a whole.
    kReplace,
    // A descriptor of this process, `descriptor` (/dev/stdout, /dev/stderr, /dev/fd/N,
    // /proc/self/fd/N, or a link to one): written where it stands, never replaced.
    kOwnDescriptor,
    // Anything else that is not a directory (a pipe, a FIFO, a device): opened by name.
    kOpen,
    // A regular file that another process's /proc link still reaches but no name holds any more:
    // opened through the link and truncated, since a file named after the link's text would
    // receive nothing that anyone sees.
    kOpenTruncated,
  };
  Way way = Way::kReplace;
  // kReplace: the path that gets the new file: the given one, or the final target of the symbolic
  // links there (which may not exist yet). Otherwise the given path.
  std::string file;
  bool exists = false;  // what the path reaches exists, and `info` describes it
  struct stat info = {};
  int descriptor = -1;  // kOwnDescriptor only
};

// Throws Error "<what>: <reason>" where `path` is empty or a directory (also through links), or
// where its links cannot be read.
WriteTarget find_write_target(const std::string& path, const std::string& what);

struct FolderAndName {
  std::string folder;
  std::string name;  // empty when the path ends with '/'
};

// `path` split at its last '/'; the folder of a bare name is ".".
FolderAndName split_path(const std::string& path);

}  // namespace fasplice
