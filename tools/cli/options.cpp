/*
 * Turns a command's table of options into its help text and into the parser of its arguments, so
 * that the two agree on names, letters and values. The parser goes through the arguments once,
 * from left to right: operands are appended to the caller's list, and an option's value goes to
 * that option's own callback, which stores or refuses it. The number parsers further down suit
 * such callbacks, since they too return an empty string for success and otherwise the message to
 * show. Nothing is kept between calls.
 */
#include "cli/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "cli/report.h"
#include "cli/suggest.h"

#ifndef PNTG_VERSION
#define PNTG_VERSION "unknown"
#endif

namespace pntg::tool {
namespace {

// The options every command has besides its own.
enum class Builtin { None, Help, Version };

// Column at which option descriptions start in the help.
constexpr size_t kDescriptionColumn = 24;

// Without a letter, four spaces stand in for "-o, ", so long names line up at column 6 either way.
std::string optionLabel(const Option& o) {
  std::string label = "  ";
  label += o.letter ? std::string("-") + o.letter + ", " : "    ";
  label += "--";
  label += o.name;
  if (o.value) label += std::string(" ") + o.value;
  return label;
}

std::string optionText(const std::string& dashes, const char* name) { return dashes + name; }

}  // namespace

// Breaks text into lines of at most `width` columns, each starting at `indent`. `column` is where
// the caller's output already stands, so the first line is padded only by what is missing: none
// after a label that fills the indent. Empty text still gives one newline.
std::string wrapText(const std::string& given, size_t indent, size_t column, size_t width) {
  // A closing newline (as tables end with) adds no empty line.
  const std::string text = !given.empty() && given.back() == '\n' ? given.substr(0, given.size() - 1) : given;
  std::string out;
  size_t at = column;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    if (at < indent) out.append(indent - at, ' ');
    at = std::max(at, indent);
    if (!line.empty() && line[0] == ' ') {
      // A line that starts with spaces is laid out by its writer (a table).
      out += line;
    } else {
      bool first = true;
      for (size_t i = 0; i < line.size();) {
        size_t stop = line.find(' ', i);
        if (stop == std::string::npos) stop = line.size();
        const size_t length = stop - i;
        if (length > 0) {
          // The 1 is the space before the word: at column 30 with a width of 40, a word of 9
          // letters still fits and one of 10 moves down. The first word of a line is never moved,
          // so a word wider than the space runs over rather than looping or leaving an empty line.
          if (!first && at + 1 + length > width) {
            out += '\n';
            out.append(indent, ' ');
            at = indent;
          } else if (!first) {
            out += ' ';
            ++at;
          }
          out.append(line, i, length);
          at += length;
          first = false;
        }
        // Steps over one space; further spaces give words of length 0, which are skipped, so runs
        // of spaces shrink to one.
        i = stop + 1;
      }
    }
    out += '\n';
    at = 0;
    if (end == text.size()) break;
  }
  return out;
}

std::string helpText(const CommandLine& line) {
  std::string text;
  for (size_t i = 0; i < line.usage.size(); ++i) {
    text += i == 0 ? "usage: " : "       ";
    text += std::string("pntg ") + line.command + " " + line.usage[i] + "\n";
  }
  if (const std::string about = line.about.str(); !about.empty()) {
    text += '\n';
    text += wrapText(about, 0, 0, kHelpWidth);
  }
  std::vector<Option> all = line.options;
  // An entry without a name is a heading, whose help is the heading's text. Code that goes through
  // the options must test `name` before using it.
  all.push_back({nullptr, 0, nullptr, "general options:"});
  all.push_back({"help", 'h', nullptr, "show this help and exit"});
  all.push_back({"version", 0, nullptr, "show the version of pntg and exit"});
  text += "\n";
  bool headed = false;
  for (const Option& o : all) {
    if (!o.name) {
      if (headed) text += '\n';
      text += o.help.str();
      text += '\n';
      headed = true;
      continue;
    }
    // Options listed before any heading get this default one; a table that opens with its own
    // heading does not.
    if (!headed) {
      text += "options:\n";
      headed = true;
    }
    std::string label = optionLabel(o);
    // At least two spaces must part label and description: a label of 22 characters shares its
    // line, one of 23 has the description start on the next.
    if (label.size() + 2 > kDescriptionColumn) {
      text += label + "\n";
      text += wrapText(o.help.str(), kDescriptionColumn, 0, kHelpWidth);
    } else {
      label.resize(kDescriptionColumn, ' ');
      text += label + wrapText(o.help.str(), kDescriptionColumn, kDescriptionColumn, kHelpWidth);
    }
  }
  if (const std::string notes = line.notes.str(); !notes.empty()) {
    text += '\n';
    text += wrapText(notes, 0, 0, kHelpWidth);
  }
  return text;
}

std::string versionText() { return std::string("pntg ") + PNTG_VERSION; }

namespace {

// "; did you mean '--format'?" for a mistyped long option, or "".
std::string suggestedOption(const CommandLine& line, const std::string& shown) {
  std::vector<std::string> names = {"--help", "--version"};
  for (const Option& o : line.options)
    if (o.name) names.push_back(std::string("--") + o.name);
  return didYouMean(shown, names);
}

}  // namespace

// Returns the exit status when the command should end here (help, version, completion or bad
// usage), and nullopt when it should go on. Options take effect as they are met, so those before a
// bad one have already been applied.
std::optional<int> parseCommandLine(const CommandLine& line, const Args& args, std::vector<std::string>* operands) {
  const std::string command = line.command;
  auto usage = [&](const std::string& message) -> std::optional<int> { return reportUsage(command, message); };
  // Answers shell completion before normal parsing, one value a line. An option that is unknown or
  // has no choices prints nothing and still succeeds.
  if (args.size() == 2 && args[0] == "--complete-values") {
    for (const Option& o : line.options) {
      if (o.name && o.choices && args[1] == std::string("--") + o.name) {
        for (const std::string& value : o.choices()) std::printf("%s\n", value.c_str());
      }
    }
    return 0;
  }
  std::map<int, std::string> groupsTaken;  // group -> the option that took it
  bool onlyOperands = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (onlyOperands || a.size() < 2 || a[0] != '-') {
      operands->push_back(a);  // "-" included: standard input or output
      continue;
    }
    if (a == "--") {
      onlyOperands = true;
      continue;
    }
    // Which option, and a value attached to it (--name=VALUE, -xVALUE).
    const Option* option = nullptr;
    Builtin builtin = Builtin::None;
    std::string shown;  // the option as the user wrote it, without a value
    std::optional<std::string> attached;
    if (a[1] == '-') {
      const size_t eq = a.find('=');
      // For "--format=png", `eq` is 8, so the name is the 6 characters from 2 and the value is
      // "png". "--format=" attaches an empty value, which differs from attaching none.
      const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      if (eq != std::string::npos) attached = a.substr(eq + 1);
      shown = optionText("--", name.c_str());
      for (const Option& o : line.options)
        if (o.name && name == o.name) option = &o;
      // The command's own options are looked up first, so one named "help" would replace the
      // general one.
      if (!option && name == "help") builtin = Builtin::Help;
      if (!option && name == "version") builtin = Builtin::Version;
    } else {
      shown = a.substr(0, 2);
      for (const Option& o : line.options)
        if (o.name && o.letter == a[1]) option = &o;
      if (a.size() > 2) attached = a.substr(2);
      if (!option && a[1] == 'h' && a.size() == 2) builtin = Builtin::Help;
    }
    if (builtin != Builtin::None && attached) return usage("option '" + shown + "' takes no value");
    if (builtin == Builtin::Help) {
      std::fputs(helpText(line).c_str(), stdout);
      return 0;
    }
    if (builtin == Builtin::Version) {
      std::printf("%s\n", versionText().c_str());
      return 0;
    }
    if (!option) return usage("unknown option '" + shown + "'" + (a[1] == '-' ? suggestedOption(line, shown) : ""));
    std::string value;
    if (option->value) {
      if (attached) value = *attached;
      else if (i + 1 < args.size()) value = args[++i];
      else return usage("option '" + shown + "' needs a value (" + option->value + ")");
    } else if (attached) {
      return usage("option '" + shown + "' takes no value");
    }
    if (option->group) {
      // emplace keeps the first entry, so a second option of the group finds the name of the one
      // before it. Repeating the same option is allowed; group 0 means no group.
      auto [taken, fresh] = groupsTaken.emplace(option->group, option->name);
      if (!fresh && taken->second != option->name)
        return usage("options '--" + taken->second + "' and '--" + option->name + "' cannot be given together");
    }
    if (option->apply) {
      const std::string refused = option->apply(value);
      if (!refused.empty()) return usage(refused);
    }
  }
  return std::nullopt;
}

namespace {

std::string numberRefused(const std::string& name, const std::string& value, const std::string& low,
                          const std::string& high) {
  return "--" + name + " takes a number from " + low + " to " + high + ", not '" + value + "'";
}

std::string shortest(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

std::string parseNumberOption(const std::string& name, const std::string& value, double low, double high, double* out) {
  char* end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  // Empty text needs its own test, as strtod then stops at the terminator just as after a whole
  // number. The range test is negated so that NaN, which fails both comparisons, is refused.
  if (value.empty() || *end || !(v >= low && v <= high))
    return numberRefused(name, value, shortest(low), shortest(high));
  *out = v;
  return "";
}

std::string parseIntegerOption(const std::string& name, const std::string& value, int32_t low, int32_t high,
                               int32_t* out) {
  char* end = nullptr;
  const long v = std::strtol(value.c_str(), &end, 10);
  // The range is checked while the number is still a long, before it is narrowed. Base 10 reads
  // "010" as ten and stops at the x of "0x10", which is refused. `*out` is left alone on refusal.
  if (value.empty() || *end || v < low || v > high) {
    return numberRefused(name, value, std::to_string(low), std::to_string(high));
  }
  *out = static_cast<int32_t>(v);
  return "";
}

}  // namespace pntg::tool
