/*
 * Records every path that a run reads or writes, together with the file it finally reaches, and
 * refuses a run in which an output would overwrite another output or an input. The constructor
 * turns the request into an ordered list with the outputs ahead of the inputs, and the checks rely
 * on that order. Two entries are compared by resolved folder and name or by device and inode, and
 * the few overlaps that do no harm are then let through. The list also tells which folders will
 * receive outputs.
 */
#include "app/run_paths.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "base/io/error.h"
#include "base/io/write_target.h"

namespace fasplice {
namespace {

// realpath allocates the result when given a null buffer, hence the free. A folder that cannot be
// resolved keeps its given spelling, so two such folders match only when spelled alike.
std::string resolved_folder(const std::string& folder) {
  const std::unique_ptr<char, decltype(&::free)> real(::realpath(folder.c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : folder;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as standing.
bool stands(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::string described(const std::string& key, const std::string& suffix, const std::string& path) {
  const std::string label = option_label(key);
  if (suffix.empty()) return label + " '" + path + "'";
  if (suffix == ".fai") return "the index '" + path + "' beside " + label;
  if (suffix == ".gzi") return "the block index '" + path + "' beside " + label;
  return "the file of unmapped features '" + path + "' beside " + label;
}

}  // namespace

RunPaths::RunPaths(const EditRequest& args) : with_index_(args.with_index) {
  // The outputs first: each is compared with what follows it.
  add("output", "", args.output, Use::kOutput);
  if (const RunPath* output = find("output"); output != nullptr) {
    // The indexes beside it, and beside the final target of a symbolic link there, which receives
    // the content.
    std::vector<std::string> beside = {output->path};
    if (output->reach == Reach::kReplaced && output->file != output->path) {
      beside.push_back(output->file);
    }
    // With -wi, those beside the output's own path are written whatever stands there.
    const bool index_always = args.with_index && !output->written_directly;
    // The entry found above points into paths_, which add() may reallocate, so all that is needed
    // from it is copied out before this loop.
    for (const std::string& fasta : beside) {
      // Compared by address: only the first element, the output's own path, qualifies. With out.fa
      // linked to /data/g.fa, out.fa.fai is then written always, /data/g.fa.fai only where one
      // stands.
      const bool always = index_always && &fasta == &beside.front();
      const Use use = always ? Use::kOutput : Use::kOutputWhereOneStands;
      for (const char* index : {".fai", ".gzi"}) add("output", index, fasta + index, use);
    }
  }
  add("chain", "", args.chain, Use::kOutput);
  add("undo-chain", "", args.undo_chain, Use::kOutput);
  add("report", "", args.report, Use::kOutput);
  if (!args.lifted_annotation.empty()) {
    add("lifted-annotation", "", args.lifted_annotation, Use::kOutput);
    add("lifted-annotation", ".unmapped", args.unmapped_annotation(), Use::kOutput);
  }
  for (const auto& [key, path] : {std::pair{"input", &args.input},
                                  {"insert", &args.insert},
                                  {"match-arms", &args.match_arms}}) {
    add(key, "", *path, Use::kInput);
    // Reading a FASTA file may write its indexes beside it.
    if (!path->empty()) {
      for (const char* index : {".fai", ".gzi"}) add(key, index, *path + index, Use::kInput);
    }
  }
  add("annotation", "", args.annotation, Use::kInput);
  add("add-annotation", "", args.add_annotation, Use::kInput);
  add("batch", "", args.batch, Use::kInput);
  add("from-vcf", "", args.from_vcf, Use::kInput);
}

void RunPaths::add(const std::string& key, const std::string& suffix, const std::string& path,
                   Use use) {
  if (path.empty()) return;
  RunPath entry;
  entry.key = key;
  entry.suffix = suffix;
  entry.path = path;
  entry.use = use;
  entry.description = described(key, suffix, path);
  try {
    const WriteTarget target = find_write_target(path, path);
    // The folder is resolved and the name kept apart, so that a file that does not exist yet can
    // still be compared.
    if (target.way == WriteTarget::Way::kReplace) {
      const FolderAndName location = split_path(target.file);
      entry.reach = Reach::kReplaced;
      entry.file = target.file;
      entry.folder = resolved_folder(location.folder);
      entry.name = location.name;
    } else if (S_ISREG(target.info.st_mode)) {
      entry.reach = Reach::kDirect;
    }
    // Wider than Reach::kDirect, which is set only for a regular file written directly: a pipe or
    // a device counts here too.
    entry.written_directly = target.way != WriteTarget::Way::kReplace;
    // Device and inode mean something only where this is true, so same_file tests it before it
    // compares them.
    entry.exists = entry.reach != Reach::kNone && target.exists;
    entry.device = target.info.st_dev;
    entry.inode = target.info.st_ino;
  } catch (const Error&) {
    // A path that cannot be looked at fails the run where it is used, with its reason.
  }
  paths_.push_back(std::move(entry));
}

bool RunPaths::same_file(const RunPath& a, const RunPath& b) const {
  if (a.reach == Reach::kNone || b.reach == Reach::kNone) return false;
  // By the resolved path first: a file that another program replaces meanwhile changes its inode.
  if (a.reach == Reach::kReplaced && b.reach == Reach::kReplaced && a.folder == b.folder &&
      a.name == b.name) {
    return true;
  }
  // Catches hard links, and a file written directly, which has no folder or name recorded here.
  return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// Null when the option was left empty, since add() then records nothing. The pointer holds only
// until the next add().
const RunPaths::RunPath* RunPaths::find(const std::string& key) const {
  const auto found = std::ranges::find_if(
      paths_, [&](const RunPath& path) { return path.key == key && path.suffix.empty(); });
  return found == paths_.end() ? nullptr : &*found;
}

// Expects a pair that same_file has already matched, with `output` standing earlier in the list.
bool RunPaths::may_share(const RunPath& output, const RunPath& other) const {
  if (other.output()) {
    // Written one after the other into a pipe or a descriptor; or the same index, refreshed beside
    // a link and beside its target.
    return (output.reach == Reach::kDirect && other.reach == Reach::kDirect) ||
           (output.key == other.key && output.suffix == other.suffix);
  }
  if (output.reach != Reach::kReplaced) return false;
  // The lifted annotation may replace the annotation it was made from, but neither the added
  // annotation nor any other input; its .unmapped file may replace no input.
  if (output.key == "lifted-annotation" && output.suffix.empty()) {
    return other.key == "annotation" && other.suffix.empty();
  }
  // In place: the output replaces the input, and its indexes the input's.
  if (output.key != "output" || other.key != "input" || output.suffix != other.suffix) return false;
  const RunPath* fasta_output = find("output");
  const RunPath* input = find("input");
  // An index may take the place of the input's index only when the FASTA output also replaces the
  // input: writing g.fa over g.fa may refresh g.fa.fai, while an output b.fa whose index is a hard
  // link to a.fa.fai is refused.
  return output.suffix.empty() ||
         (fasta_output != nullptr && input != nullptr && same_file(*fasta_output, *input));
}

void RunPaths::refuse_shared_files() const {
  // Stops at the first input, so an output added after the inputs would go unchecked. Starting
  // `other` one further on visits each pair once.
  for (auto output = paths_.begin(); output != paths_.end() && output->output(); ++output) {
    for (auto other = output + 1; other != paths_.end(); ++other) {
      if (!same_file(*output, *other) || may_share(*output, *other)) continue;
      if (other->output()) {
        throw Error(output->description + " and " + other->description +
                    " are the same file: one output would overwrite the other");
      }
      throw Error(output->description + " is the same file as " + other->description +
                  ": the output would replace that input");
    }
  }
}

void RunPaths::refuse_index_of_stream() const {
  const RunPath* output = find("output");
  if (!with_index_ || output == nullptr || !output->written_directly) return;
  throw Error("argument " + option_label("with-index") + ": " + output->description +
              " is written directly (a pipe, a device or a descriptor such as /dev/stdout), "
              "not as a file: no index can stand beside it");
}

// A folder appears once for each output it receives, so the list may hold repeats. For a linked
// output it is the folder of the link's target.
std::vector<std::string> RunPaths::folders_receiving_outputs() const {
  std::vector<std::string> folders;
  for (const RunPath& path : paths_) {
    if (!path.output() || path.reach != Reach::kReplaced) continue;
    if (path.use == Use::kOutputWhereOneStands && !stands(path.path)) continue;
    folders.push_back(path.folder);
  }
  return folders;
}

}  // namespace fasplice
