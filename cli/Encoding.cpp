#include "Encoding.h"

#include <array>
#include <cctype>
#include <cstring>

namespace quelvaro::cli {

namespace {

constexpr std::array<Encoding, 6> kEncodings = {{
    {"utf-8", "utf8 cp65001", 65001, "UTF-8", ByteCharacters::kSingle},
    // Windows' GBK, as Chinese Windows saves a spreadsheet as CSV.
    {"gbk", "cp936 gb2312", 936, "CP936", ByteCharacters::kLead81ToFE},
    {"big5", "cp950", 950, "CP950", ByteCharacters::kLead81ToFE},
    {"shift_jis", "sjis cp932", 932, "CP932", ByteCharacters::kShiftJis},
    {"euc-kr", "cp949", 949, "CP949", ByteCharacters::kLead81ToFE},
    {"cp1252", "windows-1252", 1252, "CP1252", ByteCharacters::kSingle},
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

namespace {

// A UTF-8 reader as a state machine whose states are bit offsets into a
// 64-bit row per byte: the next state is the byte's row shifted by the
// state, with no branch taken per byte.
enum State : int {
  kAccept = 0,  // between characters
  kError = 6,
  kTail1 = 12,  // so many continuation bytes to come
  kTail2 = 18,
  kTail3 = 24,
  kAfterE0 = 30,  // the first continuation byte is in a narrower range:
  kAfterED = 36,  // no overlong forms, no surrogates,
  kAfterF0 = 42,  // nothing past U+10FFFF
  kAfterF4 = 48,
};

constexpr int NextState(int state, int byte) {
  const auto in = [byte](int low, int high) { return byte >= low && byte <= high; };
  switch (state) {
    case kAccept:
      if (byte < 0x80) return kAccept;
      if (in(0xC2, 0xDF)) return kTail1;
      if (byte == 0xE0) return kAfterE0;
      if (byte == 0xED) return kAfterED;
      if (in(0xE1, 0xEF)) return kTail2;
      if (byte == 0xF0) return kAfterF0;
      if (in(0xF1, 0xF3)) return kTail3;
      if (byte == 0xF4) return kAfterF4;
      return kError;
    case kTail1:
      return in(0x80, 0xBF) ? kAccept : kError;
    case kTail2:
      return in(0x80, 0xBF) ? kTail1 : kError;
    case kTail3:
      return in(0x80, 0xBF) ? kTail2 : kError;
    case kAfterE0:
      return in(0xA0, 0xBF) ? kTail1 : kError;
    case kAfterED:
      return in(0x80, 0x9F) ? kTail1 : kError;
    case kAfterF0:
      return in(0x90, 0xBF) ? kTail2 : kError;
    case kAfterF4:
      return in(0x80, 0x8F) ? kTail2 : kError;
    default:
      return kError;
  }
}

constexpr std::array<std::uint64_t, 256> kRows = [] {
  std::array<std::uint64_t, 256> rows{};
  for (int byte = 0; byte < 256; ++byte)
    for (int state = kAccept; state <= kAfterF4; state += 6)
      rows[byte] |= static_cast<std::uint64_t>(NextState(state, byte)) << state;
  return rows;
}();

int Step(int state, unsigned char byte) { return static_cast<int>(kRows[byte] >> state) & 63; }

int Run(int state, const unsigned char* begin, const unsigned char* end) {
  for (const unsigned char* p = begin; p < end; ++p) state = Step(state, *p);
  return state;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool Utf8Check::Feed(std::string_view bytes) {
  if (state_ == kError) return false;
  const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = begin + bytes.size();
  // Two halves at once, the second from a character's start, which keeps
  // two independent chains of steps busy.
  const unsigned char* middle = begin + bytes.size() / 2;
  while (middle < end && IsContinuation(*middle)) ++middle;
  const std::size_t both = std::min(middle - begin, end - middle);
  int first = state_;
  int second = kAccept;
  for (std::size_t i = 0; i < both; ++i) {
    first = Step(first, begin[i]);
    second = Step(second, middle[i]);
  }
  first = Run(first, begin + both, middle);
  second = Run(second, middle + both, end);
  if (first != kAccept && middle < end) first = kError;  // a character cut short
  const int last = middle < end ? second : first;
  if (first != kError && last != kError) {
    // Where the character still open at the end started.
    if (last != kAccept) {
      const unsigned char* lead = end;
      while (lead > begin && IsContinuation(lead[-1])) --lead;
      if (lead > begin) start_ = offset_ + static_cast<std::uint64_t>(lead - 1 - begin);
    }
    state_ = last;
    offset_ += bytes.size();
    return true;
  }
  // Once more, one byte at a time, to find the character that is wrong.
  int state = state_;
  for (const unsigned char* p = begin; p < end; ++p) {
    if (state == kAccept) start_ = offset_ + static_cast<std::uint64_t>(p - begin);
    state = Step(state, *p);
    if (state == kError) break;
  }
  state_ = kError;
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

bool IsLead(unsigned codePage, unsigned byte) {
  if (codePage == 932) return In(byte, 0x81, 0x9F) || In(byte, 0xE0, 0xFC);
  return In(byte, 0x81, 0xFE);
}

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
  const bool whole = check.Feed(text) && check.Finish();
  offset = check.BadOffset();
  return whole;
}

}  // namespace quelvaro::cli
