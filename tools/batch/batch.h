// Batches of files converted into one folder (-o DIR): the folder, the name
// of each input's output in it, and how many files run at a time (-j N).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "cli/report.h"
#include "io/input_item.h"
#include "io/output_file.h"
#include "io/whole_input.h"

namespace pntg::tool {

// One input of a batch, its output, and how it went.
struct BatchFile {
  InputItem item;
  std::string target;
  Outcome outcome;
  bool settled = false;  // failed before it could start
  // No name of the folder matched the target's, case aside, when the batch
  // was planned: the target need not be looked at before it is written.
  bool targetIsNew = false;
  // The target's folder was there when the batch was planned (the output
  // folder, or a subfolder whose names were read): it is not looked for
  // again before the file is written.
  bool folderIsThere = false;
};

// Makes the folder when missing (reporting it and returning false when that
// cannot be done) and names each input's output in it: the input's relative
// path (InputItem::relative, so standard input is "stdin") with `extension`.
// The subfolders the outputs need are made by runBatch, each as the first
// file to go in it is converted. A later input whose output an
// earlier one takes too is settled with a failure naming both; the first is
// kept. An input found unreadable is settled with its problem. Each output
// folder's names are read once, when it holds few enough, to tell which
// targets are new.
bool planBatch(const std::string& folder, std::vector<InputItem> inputs, const std::string& extension,
               std::vector<BatchFile>* files);

// Refuses a batch that would replace an existing output holding an image
// of another kind than `written` (macpaint/existing_output.h), before
// anything is written: each such output is reported, and false returned.
bool outputsReplaceable(const std::vector<BatchFile>& files, const std::string& written);

// Runs convert(path) with a path to the item's bytes (see ItemSource): the
// file itself, or a memory file for bytes held in memory.
Outcome convertItem(const InputItem& item, const std::function<Outcome(const std::string& path)>& convert);

// The bytes of a file of the batch in memory, for a conversion from them:
// an entry's, or a file's read whole now (io/whole_input.h) when it is a
// regular file of at most `limit` bytes. With them, the problem that keeps
// the file from its target, in inputProblem's words: an empty entry, or a
// target that is the file by another name (looked at only when the target
// was there when the batch was planned). No bytes and no problem: the file
// is read by its path (convertItem), which tells what is wrong with it.
WholeInput batchInput(const BatchFile& file, size_t limit);

// The value of -j: a number from 1 to kMaxJobs, or 0 when it is not one.
unsigned parseJobCount(const std::string& value);

// Files converted at once unless told otherwise: one a processor the process
// may run on (its affinity mask), at most kMaxDefaultJobs, enough to hide
// the file system's waits and few enough that the images in flight fit in
// memory.
constexpr unsigned kMaxDefaultJobs = 8;
unsigned defaultJobCount(size_t files);

// Whether a file's input is an image whose pixels take more than 32 MiB,
// told from its header (as the walk told it, InputItem::pixelBytes, when it
// did): such files are converted alone (runBatch's `alone`), so that several
// large ones never need memory at the same time.
bool largeInput(const BatchFile& file);

// Converts every file not settled yet with convert(file), up to `jobs` at a
// time; a file for which alone(file) is true (when given) runs while no
// other does. Each outcome is reported as soon as it and those of the files
// before it are known, so messages come in the order given, and counted
// on `progress`. 0 when every file went well, 1 when any failed, else
// kExitSalvaged when any was salvaged.
int runBatch(std::vector<BatchFile>* files, unsigned jobs, Progress* progress,
             const std::function<Outcome(const BatchFile&)>& convert,
             const std::function<bool(const BatchFile&)>& alone = nullptr);

}  // namespace pntg::tool
