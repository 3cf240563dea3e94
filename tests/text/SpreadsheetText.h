// Texts shaped as spreadsheets save them as CSV, for the record tests.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace quelvaro {

// Records as a spreadsheet writes them, of every length, with quoted cells
// that hold delimiters, quotes ("") and each kind of break, and text after a
// closing quote; with `stray`, now and then a quote that opens no field
// (inside a cell, or in the text after a closing quote).
inline std::string SpreadsheetText(std::mt19937& random, char delimiter, bool stray,
                                   std::size_t size = 20000) {
  const std::vector<std::string> inside = {
      "a", "bc", "\r\n", "\n", "\r", "\"\"", std::string(1, delimiter), "\xe5\xa7\x93", " "};
  const std::vector<std::string> breaks = {"\r\n", "\n", "\r"};
  std::string text;
  while (text.size() < size) {
    const int cells = 1 + static_cast<int>(random() % 5);
    for (int cell = 0; cell < cells; ++cell) {
      if (cell > 0) text += delimiter;
      if (random() % 3 == 0) {
        text += '"';
        for (int i = static_cast<int>(random() % 12); i > 0; --i)
          text += inside[random() % inside.size()];
        text += '"';
        if (random() % 8 == 0) text += stray && random() % 4 == 0 ? "x\"y" : "xy";
      } else {
        text.append(random() % 40, static_cast<char>('a' + random() % 26));
        if (stray && random() % 40 == 0) text += "b\"c";
      }
    }
    text += breaks[random() % breaks.size()];
  }
  return text;
}

}  // namespace quelvaro
