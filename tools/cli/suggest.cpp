/*
 * Finds the known name nearest to a mistyped one and words the refusal around it. unknownName
 * splits its "a|b|c" list into names, didYouMean turns the result of closestName into a phrase,
 * and closestName ranks the candidates by edit distance. When nothing is near enough, or two names
 * are equally near, the suggestion is empty and the message simply goes without it.
 */
#include "cli/suggest.h"

#include <algorithm>
#include <cctype>

namespace pntg::tool {
namespace {

// The cast matters: tolower is undefined for negative values other than EOF, which a plain char
// above 0x7F may give.
char folded(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// Edits from a to b, a swap of two neighbours counting as one (the optimal
// string alignment distance), letters compared case aside.
size_t editDistance(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  // d[i][j] is the cost of turning the first i letters of a into the first j of b; row and column
  // 0 are pure deletions and insertions.
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const size_t change = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Two crossed neighbours cost 1 on top of the prefixes before them: "versoin" to "version"
      // is 1 here, where two changed letters would make 2.
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

}  // namespace

std::string closestName(const std::string& given, const std::vector<std::string>& known) {
  const size_t allowed = given.size() <= 4 ? 1 : 2;
  std::string best;
  // One more than allowed, so a name has to come within the limit to replace the empty best.
  size_t bestDistance = allowed + 1;
  bool tie = false;
  for (const std::string& name : known) {
    const size_t distance = editDistance(given, name);
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
      // A strictly nearer name settles any tie among the farther ones.
      tie = false;
    } else if (distance == bestDistance && name != best) {
      // The same name listed twice is no tie, as it leaves no doubt about what to suggest.
      tie = true;
    }
  }
  return bestDistance <= allowed && !tie ? best : "";
}

std::string didYouMean(const std::string& given, const std::vector<std::string>& known) {
  const std::string name = closestName(given, known);
  return name.empty() ? "" : "; did you mean '" + name + "'?";
}

std::string unknownName(const std::string& what, const std::string& given, const std::string& names) {
  std::vector<std::string> known;
  for (size_t start = 0; start <= names.size();) {
    // Without a further bar the end of the string serves as one. For "a|b" start goes 0, 2, 4, and
    // 4 is past the size of 3, which ends the loop.
    const size_t bar = std::min(names.find('|', start), names.size());
    known.push_back(names.substr(start, bar - start));
    start = bar + 1;
  }
  return "unknown " + what + " '" + given + "'" + didYouMean(given, known) + " (" + names + ")";
}

}  // namespace pntg::tool
