/*
 * Looks encodings up by name in one constant table and checks byte streams against the double-byte
 * ones in it. A lookup folds the asked name and the table's names alike before comparing, and
 * returns a pointer into the table, so the caller never frees it. DoubleByteCheck keeps its place
 * between calls to Feed, so a stream may be cut even inside a pair; Finish, asked after the last
 * piece, tells whether one was left open.
 */
#include "Encoding.h"

#include <array>
#include <cctype>
#include <cstring>

namespace quelvaro::cli {

namespace {

// Searched from the top, the first match winning; EncodingNames lists the names in this order.
constexpr std::array<Encoding, 9> kEncodings = {{
    {"utf-8", "utf8 cp65001", 65001, "UTF-8", ByteCharacters::kSingle},
    // Windows' GBK, as Chinese Windows saves a spreadsheet as CSV.
    {"gbk", "cp936 gb2312", 936, "CP936", ByteCharacters::kLead81ToFE},
    {"big5", "cp950", 950, "CP950", ByteCharacters::kLead81ToFE},
    {"shift_jis", "sjis cp932", 932, "CP932", ByteCharacters::kShiftJis},
    {"euc-kr", "cp949", 949, "CP949", ByteCharacters::kLead81ToFE},
    {"cp1252", "windows-1252", 1252, "CP1252", ByteCharacters::kSingle},
    // What Excel saves as "Unicode Text" and Notepad as "Unicode": the byte
    // order mark tells the order.
    {"utf-16", "utf16", 1200, "UTF-16", ByteCharacters::kSingle, Utf16::kByMark},
    {"utf-16le", "utf16le", 1200, "UTF-16LE", ByteCharacters::kSingle, Utf16::kLittleEndian},
    {"utf-16be", "utf16be", 1201, "UTF-16BE", ByteCharacters::kSingle, Utf16::kBigEndian},
}};

// The name as compared: lower case, without "-" and "_".
std::string Folded(std::string_view name) {
  std::string folded;
  for (char c : name)
    if (c != '-' && c != '_')
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

bool Names(const Encoding& encoding, const std::string& folded) {
  if (Folded(encoding.name) == folded) return true;
  std::string_view aliases = encoding.aliases;
  while (!aliases.empty()) {
    const std::size_t space = aliases.find(' ');
    if (Folded(aliases.substr(0, space)) == folded) return true;
    // The last alias has no space after it: npos + 1 would wrap to 0, remove nothing and loop
    // forever.
    aliases.remove_prefix(space == std::string_view::npos ? aliases.size() : space + 1);
  }
  return false;
}

}  // namespace

const Encoding* FindEncoding(std::string_view name) {
  const std::string folded = Folded(name);
  for (const Encoding& encoding : kEncodings)
    if (!folded.empty() && Names(encoding, folded)) return &encoding;
  return nullptr;
}

std::string EncodingNames() {
  std::string names;
  for (const Encoding& encoding : kEncodings) {
    if (!names.empty()) names += ", ";
    names += encoding.name;
    // The number is added only where the name doesn't already tell it: "big5 (cp950)", but plain
    // "cp1252".
    if (encoding.codePage != 65001 && !IsUtf16(encoding) && encoding.name.substr(0, 2) != "cp")
      names += " (cp" + std::to_string(encoding.codePage) + ")";
  }
  return names;
}

bool HasNonAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

namespace {

bool In(unsigned byte, unsigned low, unsigned high) { return byte >= low && byte <= high; }

// A byte that is a character on its own in the code page.
bool IsSingle(unsigned codePage, unsigned byte) {
  switch (codePage) {
    case 936:
      return byte <= 0x80;  // 0x80 is the euro sign
    case 932:
      return byte <= 0x80 || In(byte, 0xA0, 0xDF);  // and the katakana of one byte
    default:
      return byte < 0x80;
  }
}

// For 932 the gap from 0xA0 to 0xDF belongs to IsSingle; a byte in both would be taken as a lead.
bool IsLead(unsigned codePage, unsigned byte) {
  if (codePage == 932) return In(byte, 0x81, 0x9F) || In(byte, 0xE0, 0xFC);
  return In(byte, 0x81, 0xFE);
}

// Trail ranges reach into ASCII, so a byte such as 0x41 can be judged only by knowing whether a
// lead came before it.
bool IsTrail(unsigned codePage, unsigned byte) {
  switch (codePage) {
    case 950:
      return In(byte, 0x40, 0x7E) || In(byte, 0xA1, 0xFE);
    case 932:
      return In(byte, 0x40, 0x7E) || In(byte, 0x80, 0xFC);
    case 949:
      return In(byte, 0x41, 0x5A) || In(byte, 0x61, 0x7A) || In(byte, 0x81, 0xFE);
    default:  // 936
      return In(byte, 0x40, 0x7E) || In(byte, 0x80, 0xFE);
  }
}

}  // namespace

bool DoubleByteCheck::Feed(std::string_view bytes) {
  if (failed_) return false;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (inPair_) {
      inPair_ = false;
      failed_ = !IsTrail(codePage_, byte);
    } else {
      // Set only at a character's first byte, so a bad second byte is reported at its lead: in
      // gbk, 41 81 20 fails at the 20 with BadOffset 1.
      start_ = offset_;
      inPair_ = IsLead(codePage_, byte);
      failed_ = !inPair_ && !IsSingle(codePage_, byte);
    }
    if (failed_) return false;
    ++offset_;
  }
  return true;
}

bool IsUtf8(std::string_view text, std::uint64_t& offset) {
  Utf8Check check;
  // Finish catches a text that ends inside a character, which Feed alone can't tell from one still
  // to be continued.
  const bool whole = check.Feed(text) && check.Finish();
  offset = check.BadOffset();
  return whole;
}

}  // namespace quelvaro::cli
