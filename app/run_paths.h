#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace fasplice {

// Every file that one run writes or reads, each with the option that names it: the outputs (-out
// with the .fai and .gzi that may be replaced beside it or that -wi writes, -chain, -undo, -fx,
// -lift with its .unmapped file) and the inputs (-in, -is, -match, -ann, -add, -bat, and the .fai
// and .gzi that reading -in, -is and -match may write beside them). An option that names a new file
// adds it in run_paths.cc.
//
// Two paths are one file where they lead to the same file through symbolic links (as
// ReplacingFile follows them: the final target is replaced), or to the same device and inode
// (hard links). A path that reaches no regular file (a pipe, /dev/null) is never one file with
// another.
class RunPaths {
 public:
  // Looks at the paths (through symbolic links); reads and writes nothing.
  explicit RunPaths(const EditRequest& args);

  // Throws Error, naming both options and paths, where two outputs are one file (but for two
  // written directly, as through /dev/stdout, which take their bytes one after the other), or
  // where an output is an input, but for the edit in place (-out over -in, the .fai and .gzi
  // beside them then one file too) and the lifted annotation over -ann. An output written directly
  // into a regular file is never allowed over an input.
  void refuse_shared_files() const;

  // Throws Error where -wi/--with-index asks for the index of an output that is written directly
  // (a pipe, a device, /dev/stdout): no index can stand beside it.
  void refuse_index_of_stream() const;

  // The folders (resolved) in which outputs will be replaced, for FolderLocks.
  std::vector<std::string> folders_receiving_outputs() const;

 private:
  enum class Use {
    kInput,
    kOutput,
    kOutputWhereOneStands,  // an index beside the FASTA output: replaced only where one stands
  };
  enum class Reach { kNone, kReplaced, kDirect };
  struct RunPath {
    std::string key;     // the option's key in options.cc
    std::string suffix;  // "" for the option's own path, else what is added to it (".fai", ...)
    std::string path;
    Use use = Use::kInput;
    std::string description;  // for messages
    // What the path leads to.
    Reach reach = Reach::kNone;
    bool written_directly = false;  // not replaced (see WriteTarget::Way)
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string file;    // kReplaced: the final target of the links there
    std::string folder;  // kReplaced: its folder, resolved
    std::string name;    // kReplaced: its name in the folder

    bool output() const { return use != Use::kInput; }
  };

  void add(const std::string& key, const std::string& suffix, const std::string& path, Use use);
  bool same_file(const RunPath& a, const RunPath& b) const;
  bool may_share(const RunPath& output, const RunPath& other) const;
  const RunPath* find(const std::string& key) const;

  std::vector<RunPath> paths_;
  bool with_index_ = false;
};

}  // namespace fasplice
