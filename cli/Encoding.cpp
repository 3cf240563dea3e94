#include "Encoding.h"

#include <array>
#include <cctype>
#include <cstring>

namespace quelvaro::cli {

namespace {

constexpr std::array<Encoding, 6> kEncodings = {{
    {"utf-8", "utf8 cp65001", 65001, "UTF-8"},
    // Windows' GBK, as Chinese Windows saves a spreadsheet as CSV.
    {"gbk", "cp936 gb2312", 936, "CP936"},
    {"big5", "cp950", 950, "CP950"},
    {"shift_jis", "sjis cp932", 932, "CP932"},
    {"euc-kr", "cp949", 949, "CP949"},
    {"cp1252", "windows-1252", 1252, "CP1252"},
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
    if (encoding.codePage != 65001 && encoding.name.substr(0, 2) != "cp")
      names += " (cp" + std::to_string(encoding.codePage) + ")";
  }
  return names;
}

bool HasNonAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

bool Utf8Check::Feed(std::string_view bytes) {
  if (bad_) return false;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char byte = data[i];
    if (need_ == 0) {
      // Runs of ASCII, the usual case, eight bytes at a time.
      while (i + 8 <= size) {
        std::uint64_t eight;
        std::memcpy(&eight, data + i, 8);
        if (eight & 0x8080808080808080ULL) break;
        i += 8;
      }
      if (i >= size) break;
      const unsigned char lead = data[i];
      if (lead < 0x80) continue;
      start_ = offset_ + i;
      low_ = 0x80;
      high_ = 0xBF;
      if (lead >= 0xC2 && lead <= 0xDF) {
        need_ = 1;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        need_ = 2;
        if (lead == 0xE0) low_ = 0xA0;   // no overlong forms
        if (lead == 0xED) high_ = 0x9F;  // no surrogates
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        need_ = 3;
        if (lead == 0xF0) low_ = 0x90;
        if (lead == 0xF4) high_ = 0x8F;  // nothing past U+10FFFF
      } else {
        bad_ = true;
        return false;
      }
    } else {
      if (byte < low_ || byte > high_) {
        bad_ = true;
        return false;
      }
      low_ = 0x80;
      high_ = 0xBF;
      --need_;
    }
  }
  offset_ += size;
  return true;
}

}  // namespace quelvaro::cli
