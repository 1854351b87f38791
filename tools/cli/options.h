// The command line of a command, from one table of its options.
//
// Each command describes its options once: names, the value's name, the help
// text and what the option does. From that table the parser takes
//   --name VALUE and --name=VALUE, -x VALUE and -xVALUE, switches (--name),
//   "--" to end the options, "-" as a file (standard input or output),
//   options of one exclusive group refused together (--fit --stretch),
// and --help prints usage, description, every option of the table and the
// closing notes. --help and --version are part of every command.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace pntg::tool {

using Args = std::vector<std::string>;

// A help text, or how to make it. Every run of a command builds the
// command's table and few runs show its help, so texts put together from
// lists (the formats, the methods) are made only when the help is shown, and
// literal texts are not copied.
class HelpText {
 public:
  HelpText() = default;
  HelpText(const char* text) : literal_(text) {}
  HelpText(std::string text) : make_([text = std::move(text)] { return text; }) {}
  template <class Make, std::enable_if_t<std::is_invocable_r_v<std::string, Make>, int> = 0>
  HelpText(Make make) : make_(std::move(make)) {}

  std::string str() const { return make_ ? make_() : std::string(literal_ ? literal_ : ""); }

 private:
  const char* literal_ = nullptr;
  std::function<std::string()> make_;
};

struct Option {
  const char* name = nullptr;   // long name without dashes; null: a heading of the help
  char letter = 0;              // short name, or 0
  const char* value = nullptr;  // the value's name in the help ("DIR"); null for a switch
  HelpText help;                // what it does; wrapped to the help's width, '\n' kept
  // Takes the value ("" for a switch); returns why it is refused, or "".
  std::function<std::string(const std::string& value)> apply = nullptr;
  int group = 0;  // options sharing a non-zero group exclude each other
  // The values the option takes, for an option that takes one of a fixed
  // set (formats, methods); null for any other.
  std::function<std::vector<std::string>()> choices = nullptr;
};

struct CommandLine {
  const char* command;             // "encode"
  std::vector<std::string> usage;  // forms after "pntg COMMAND "
  HelpText about;                  // the paragraphs before the options
  std::vector<Option> options = {};
  HelpText notes = {};  // the paragraphs after the options
};

// Parses `args` against the table, applying each option as it comes and
// putting the other arguments into *operands. Empty when the command is to go
// on; otherwise the exit status (0 after --help or --version, 2 after a usage
// message on standard error). The shell's completion asks `pntg COMMAND
// --complete-values OPTION`, which prints the values OPTION takes, one a
// line, when they are a fixed set, and nothing otherwise; it is not a user's
// option and is left out of the help.
std::optional<int> parseCommandLine(const CommandLine& line, const Args& args, std::vector<std::string>* operands);

// The help text of a command as --help prints it.
std::string helpText(const CommandLine& line);

// "pntg 1.0.0": the tool's name and version, as --version prints it.
std::string versionText();

// Text wrapped to `width` columns, each line indented by `indent` spaces but
// the first, which starts where the caller's text ends (`column`). Newlines in
// the text are kept.
std::string wrapText(const std::string& text, size_t indent, size_t column, size_t width);

// The value of a numeric option --`name`: "" when `value` is a number from
// `low` to `high` (stored in *out), else the refusal in words. The integer
// form takes whole numbers only.
std::string parseNumberOption(const std::string& name, const std::string& value, double low, double high, double* out);
std::string parseIntegerOption(const std::string& name, const std::string& value, int32_t low, int32_t high,
                               int32_t* out);

// The width of every help text.
constexpr size_t kHelpWidth = 79;

}  // namespace pntg::tool
