// "Did you mean": the known name closest to a mistyped one, for the
// messages that refuse an unknown command, option or value.
#pragma once

#include <string>
#include <vector>

namespace pntg::tool {

// The name of `known` nearest to `given` by edits (a letter added, dropped,
// changed, or two neighbours swapped: `--versoin`, `decod`, `ATKINSON` with
// case aside), when it is near enough to be a slip: at most one edit for a
// name of up to four letters, two for longer ones, and no tie with
// another name. "" when there is none.
std::string closestName(const std::string& given, const std::vector<std::string>& known);

// "; did you mean 'NAME'?" for the closest name, or "".
std::string didYouMean(const std::string& given, const std::vector<std::string>& known);

// The refusal of a value that is none of `names` ("a|b|c", as help texts
// list them): "unknown WHAT 'GIVEN'; did you mean 'NAME'? (a|b|c)".
std::string unknownName(const std::string& what, const std::string& given, const std::string& names);

}  // namespace pntg::tool
