// The options several commands share, each built from what it sets: the
// output folder and job count of batches, the output format and PNG level,
// the dither and resize methods, tone, the MacPaint container, progress.
// The lower layers keep the values (and parse them); only the commands know
// the command line.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/progress.h"
#include "cli/suggest.h"
#include "formats/file_formats.h"
#include "imaging/method_table.h"
#include "imaging/tone.h"
#include "macpaint/macpaint_container.h"

namespace pntg::tool {

// The -o, --output-dir DIR option of a batch command, setting *folder;
// `naming` tells how outputs are named in it.
Option outputDirOption(std::string* folder, const char* naming);
// The -j, --jobs N option of a batch command, setting *jobs.
Option jobsOption(unsigned* jobs);

// The -f, --force option, setting *force: an existing output of another
// kind is replaced (macpaint/existing_output.h).
Option forceOption(bool* force);

// The --format FORMAT option, setting *format to a written format; the help
// is the names followed by `help`.
Option formatOption(const FileFormat** format, const char* help);
// The --png-level N option, setting *level.
Option pngLevelOption(int* level);

// Lines of a help text naming and describing each method of the table, the
// names indented by two spaces and the descriptions in a column after the
// longest name, wrapped to the option help's width.
template <class Method>
std::string methodListHelp(const MethodTable<Method>& table) {
  constexpr size_t kIndent = 2;
  constexpr size_t kOptionHelpColumn = 24;  // where an option's help starts
  size_t column = 0;
  for (const NamedMethod<Method>& m : table.methods()) column = std::max(column, kIndent + std::strlen(m.name) + 2);
  std::string help;
  for (const NamedMethod<Method>& m : table.methods()) {
    std::string line = std::string(kIndent, ' ') + m.name;
    line.resize(column, ' ');
    help += line + wrapText(m.description, column, column, kHelpWidth - kOptionHelpColumn);
  }
  return help;  // each line ends with a newline, which ends the help's table
}

// The option `name` METHOD, setting *method (a Method, or an optional one)
// to one of the table's (case aside); the help is `help` followed by the
// list of methods, and an unknown name is refused as an unknown `what`
// ("dither method") with the name meant and the names.
template <class Method, class Chosen>
Option methodOption(const char* name, const MethodTable<Method>& table, Chosen* method, const char* help,
                    const char* what) {
  Option option{name, 0, "METHOD",
                [&table, help] { return std::string(help).append("\n").append(methodListHelp(table)); },
                [&table, method, what](const std::string& value) {
                  const std::optional<Method> chosen = table.byName(value);
                  if (!chosen) return unknownName(what, value, table.names());
                  *method = *chosen;
                  return std::string();
                }};
  option.choices = [&table] {
    std::vector<std::string> names;
    for (const NamedMethod<Method>& m : table.methods()) names.emplace_back(m.name);
    return names;
  };
  return option;
}

// The --linear, --gamma, --brightness and --contrast options, with a heading.
void addToneOptions(std::vector<Option>* options, Tone* tone);

// The --container KIND option of encode, setting *container.
Option containerOption(Container* container);

// The --progress and --quiet options, setting *mode.
void addProgressOptions(std::vector<Option>* options, ProgressMode* mode);

}  // namespace pntg::tool
