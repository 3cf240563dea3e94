/*
 * Counts, splits, trims and extends text, for char and char16_t alike. Counting works from the
 * totals of one tally while splitting visits the lines one by one, so both must agree on what ends
 * a line.
 */
#include "Lines.h"

#include <algorithm>

namespace quelvaro {

template <class CharT>
LineCount CountLines(TextView<CharT> text) {
  // Every CR ends a line, and so does every LF that does not complete a CR LF;
  // a last line without a break of its own counts too.
  const BreakTally<CharT> tally = Tally(text.data(), text.data() + text.size());
  const auto size = static_cast<std::size_t>(tally.end - text.data());
  // An empty stretch has no last unit, so the read of tally.end[-1] below would fall before the
  // text.
  if (size == 0) return {};
  const CharT back = tally.end[-1];
  const bool endsWithBreak = back == kCR<CharT> || back == kLF<CharT>;
  // For a CR LF b: 1 CR + 1 LF - 1 pair + 1 unbroken last line gives 2 lines, and 4 - 1 - 1 leaves
  // 2 chars.
  return {tally.crs + tally.lfs - tally.pairs + !endsWithBreak, size - tally.crs - tally.lfs};
}

template <class CharT>
std::vector<Text<CharT>> SplitLines(TextView<CharT> text) {
  std::vector<Text<CharT>> lines;
  ForEachLine(text, [&lines](TextView<CharT> line) { lines.emplace_back(line); });
  return lines;
}

template <class CharT>
TextView<CharT> TrimText(TextView<CharT> text) {
  const auto first = std::find_if_not(text.begin(), text.end(), IsBlank<CharT>);
  if (first == text.end()) return {};
  // A nonblank exists by now, so the backward search finds one and base() points just past it. The
  // view returned shares the storage of text.
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank<CharT>).base();
  return text.substr(static_cast<std::size_t>(first - text.begin()),
                     static_cast<std::size_t>(last - first));
}

template <class CharT>
Text<CharT> AppendLine(TextView<CharT> boxText, TextView<CharT> entry) {
  Text<CharT> result;
  // Room for both parts and the CR LF, so the appends need not reallocate.
  result.reserve(boxText.size() + entry.size() + 2);
  result.append(boxText).append(entry);
  result.push_back(kCR<CharT>);
  result.push_back(kLF<CharT>);
  return result;
}

template LineCount CountLines(TextView<char>);
template LineCount CountLines(TextView<char16_t>);
template std::vector<Text<char>> SplitLines(TextView<char>);
template std::vector<Text<char16_t>> SplitLines(TextView<char16_t>);
template TextView<char> TrimText(TextView<char>);
template TextView<char16_t> TrimText(TextView<char16_t>);
template Text<char> AppendLine(TextView<char>, TextView<char>);
template Text<char16_t> AppendLine(TextView<char16_t>, TextView<char16_t>);

}  // namespace quelvaro
