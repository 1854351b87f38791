// The options several commands share.
#include "commands/shared_options.h"

#include "io/file_names.h"

#include "batch/batch.h"
#include "io/output_file.h"

namespace pntg::tool {

// Builds the command-line options that several commands share. An option's handler stores the
// parsed value through a pointer captured when the option was built and returns an error text,
// empty on success. The variables behind those pointers, and help strings passed in as plain char
// pointers, must therefore outlive the options. Names, job counts and tone values are checked by
// helpers such as formatByName, parseJobCount and parseNumberOption, while the handlers here turn
// a failed lookup into its message. Choice lists are functions too, so they are built only when
// called.
Option outputDirOption(std::string* folder, const char* naming) {
  return {"output-dir", 'o', "DIR",
          [naming] { return std::string("write one file per input into DIR (made when missing), ").append(naming); },
          [folder](const std::string& value) {
            *folder = value;
            // The value is stored before it is tested, so an empty one leaves *folder empty as
            // well as returning the error.
            return std::string(value.empty() ? "option '--output-dir' needs a folder" : "");
          }};
}

Option jobsOption(unsigned* jobs) {
  return {"jobs", 'j', "N",
          [] {
            return "with -o, convert N files at a time (default: one a processor, at most " +
                   std::to_string(kMaxDefaultJobs) + ")";
          },
          [jobs](const std::string& value) {
            *jobs = parseJobCount(value);
            // Zero is the mark of a refused count, so it is never a usable number of jobs. It has
            // already replaced the earlier value of *jobs when the message is returned.
            return *jobs ? std::string() : "--jobs takes a number from 1 to " + std::to_string(kMaxJobs);
          }};
}

Option forceOption(bool* force) {
  return {"force", 'f', nullptr, "replace an existing output even when it holds an image of another kind",
          [force](const std::string&) {
            *force = true;
            return std::string();
          }};
}

Option formatOption(const FileFormat** format, const char* help) {
  Option option{"format", 0, "FORMAT", [help] { return formatNames() + help; },
                [format](const std::string& value) {
                  *format = formatByName(value);
                  // An unknown name leaves *format null, even when an earlier --format had set it,
                  // because the lookup's result is stored before it is tested.
                  return *format ? std::string() : unknownName("format", value, formatNames());
                }};
  // Offers just the formats with a writer, the same test formatByName makes, so each choice listed
  // is one the handler accepts.
  option.choices = [] {
    std::vector<std::string> names;
    for (const FileFormat& f : fileFormats())
      if (f.write) names.emplace_back(f.name);
    return names;
  };
  return option;
}

Option pngLevelOption(int* level) {
  Option option{
      "png-level", 0, "N",
      "zlib level 0 to 9 for PNG output (default: chosen for speed, 1-bit rows coded by their runs and repeats, "
      "about as small as level 6 and several times as fast)",
      [level](const std::string& value) {
        // Exactly one digit passes: "7" gives 7, while "", "10" and "-1" are refused and leave
        // *level as it was. So kPngFast, which is -1, can be had only as the caller's starting
        // value.
        if (value.size() != 1 || value[0] < '0' || value[0] > '9')
          return std::string("--png-level takes a number from 0 to 9");
        *level = value[0] - '0';
        return std::string();
      }};
  option.choices = [] { return std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}; };
  return option;
}

void addToneOptions(std::vector<Option>* options, Tone* tone) {
  // An entry with neither name nor handler, just text. It must be pushed first to stand as the
  // heading of the four options after it.
  options->push_back({nullptr, 0, nullptr, "tone, applied before dithering:"});
  options->push_back({"linear", 0, nullptr,
                      "dither in linear light, as the dots add up to the eye (mid-greys come out darker and "
                      "truer than when the coded values are dithered)",
                      [tone](const std::string&) {
                        tone->linear = true;
                        return std::string();
                      }});
  options->push_back({"gamma", 0, "G", "gamma correction, 0.1 to 10: values above 1 lighten the mid-tones",
                      [tone](const std::string& v) { return parseNumberOption("gamma", v, 0.1, 10, &tone->gamma); }});
  options->push_back({"brightness", 0, "B", "-100 to 100: adds B per cent of white", [tone](const std::string& v) {
                        return parseNumberOption("brightness", v, -100, 100, &tone->brightness);
                      }});
  options->push_back(
      {"contrast", 0, "C",
       "-100 to 100: above 0 steepens the tones about mid-grey by C per cent, below 0 flattens them",
       [tone](const std::string& v) { return parseNumberOption("contrast", v, -100, 100, &tone->contrast); }});
}

Option containerOption(Container* container) {
  Option option{"container", 0, "KIND",
                "macbinary (the default): MacBinary II, as Macintosh tools, macutils, netpbm and ImageMagick take it; "
                "bare: the MacPaint file alone (512-byte header and rows), as netpbm writes it; module: the filter "
                "module's bytes as they are",
                [container](const std::string& given) {
                  // Compared in lower case, so "MacBinary" is accepted, but the error quotes the
                  // value as it was typed. An unknown kind leaves *container unchanged.
                  const std::string value = lowerCase(given);
                  if (value == "macbinary") *container = Container::MacBinary;
                  else if (value == "bare") *container = Container::Bare;
                  else if (value == "module") *container = Container::Module;
                  else return unknownName("container", given, "macbinary|bare|module");
                  return std::string();
                }};
  // Written out by hand, so a kind added to the handler must be added here and to its error text
  // as well.
  option.choices = [] { return std::vector<std::string>{"macbinary", "bare", "module"}; };
  return option;
}

void addProgressOptions(std::vector<Option>* options, ProgressMode* mode) {
  // One group: --progress and --quiet exclude each other.
  constexpr int kGroup = 1000;
  // Both handlers write the same *mode. With neither option given it keeps the value the caller
  // put there.
  options->insert(options->end(),
                  {
                      {"progress", 0, nullptr, "show progress on standard error even when it is not a terminal",
                       [mode](const std::string&) {
                         *mode = ProgressMode::Always;
                         return std::string();
                       },
                       kGroup},
                      {"quiet", 'q', nullptr, "show no progress",
                       [mode](const std::string&) {
                         *mode = ProgressMode::Never;
                         return std::string();
                       },
                       kGroup},
                  });
}

}  // namespace pntg::tool
