// The box's text between UTF-16, as Qt and the window's commands hold it, and
// UTF-8, as the editor holds it.
//
// The box holds UTF-8. A UTF-16 text may carry unpaired surrogates, which
// UTF-8 proper cannot hold; each is written as the three bytes its code point
// would take, so that it comes out again as it went in.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace quelvaro::window {

inline bool IsLead(char16_t c) { return c >= 0xd800 && c < 0xdc00; }
inline bool IsTrail(char16_t c) { return c >= 0xdc00 && c < 0xe000; }

// Calls put(byte) for every byte of the UTF-8 form of the UTF-16 text.
template <class Put>
void EncodeUtf8(const char16_t* p, const char16_t* end, Put&& put) {
  while (p < end) {
    const char32_t c = *p++;
    if (c < 0x80) {
      put(static_cast<char>(c));
    } else if (c < 0x800) {
      put(static_cast<char>(0xc0 | (c >> 6)));
      put(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (IsLead(static_cast<char16_t>(c)) && p < end && IsTrail(*p)) {
      const char32_t u = 0x10000 + ((c - 0xd800) << 10) + (*p++ - 0xdc00);
      put(static_cast<char>(0xf0 | (u >> 18)));
      put(static_cast<char>(0x80 | ((u >> 12) & 0x3f)));
      put(static_cast<char>(0x80 | ((u >> 6) & 0x3f)));
      put(static_cast<char>(0x80 | (u & 0x3f)));
    } else {
      put(static_cast<char>(0xe0 | (c >> 12)));
      put(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
      put(static_cast<char>(0x80 | (c & 0x3f)));
    }
  }
}

template <class Bytes>
Bytes ToUtf8(const char16_t* begin, const char16_t* end) {
  std::size_t size = 0;
  EncodeUtf8(begin, end, [&size](char) { ++size; });
  Bytes bytes;
  bytes.resize(static_cast<decltype(bytes.size())>(size));
  char* out = bytes.data();
  EncodeUtf8(begin, end, [&out](char b) { *out++ = b; });
  return bytes;
}

// How the line breaks of the box come out: every CR, LF and CR LF as CR LF,
// or as LF.
enum class Breaks { kCrLf, kLf };

inline unsigned Continuation(const unsigned char* p, const unsigned char* end, std::size_t i) {
  return p + i < end && (p[i] & 0xc0) == 0x80 ? p[i] & 0x3fu : 0x100u;
}

// Calls put(unit) for every UTF-16 code unit of the box's bytes. A byte that
// starts no well-formed sequence comes out as U+FFFD.
template <class Put>
void DecodeUtf8(std::string_view bytes, Breaks breaks, Put&& put) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
  while (p < end) {
    const unsigned b = *p;
    if (b < 0x80) {
      ++p;
      if (b == '\r' || b == '\n') {
        if (b == '\r' && p < end && *p == '\n') ++p;
        if (breaks == Breaks::kCrLf) put(u'\r');
        put(u'\n');
      } else {
        put(static_cast<char16_t>(b));
      }
      continue;
    }
    const unsigned c1 = Continuation(p, end, 1);
    if (b >= 0xc2 && b < 0xe0 && c1 < 0x40) {
      put(static_cast<char16_t>(((b & 0x1f) << 6) | c1));
      p += 2;
      continue;
    }
    const unsigned c2 = Continuation(p, end, 2);
    if (b >= 0xe0 && b < 0xf0 && c1 < 0x40 && c2 < 0x40 && (b != 0xe0 || c1 >= 0x20)) {
      put(static_cast<char16_t>(((b & 0x0f) << 12) | (c1 << 6) | c2));
      p += 3;
      continue;
    }
    const unsigned c3 = Continuation(p, end, 3);
    if (b >= 0xf0 && b < 0xf5 && c1 < 0x40 && c2 < 0x40 && c3 < 0x40 && (b != 0xf0 || c1 >= 0x10) &&
        (b != 0xf4 || c1 < 0x10)) {
      const char32_t u = ((b & 0x07u) << 18) | (c1 << 12) | (c2 << 6) | c3;
      put(static_cast<char16_t>(0xd800 + ((u - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xdc00 + ((u - 0x10000) & 0x3ff)));
      p += 4;
      continue;
    }
    put(u'\ufffd');
    ++p;
  }
}

template <class Units>
Units FromUtf8(std::string_view bytes, Breaks breaks) {
  std::size_t size = 0;
  DecodeUtf8(bytes, breaks, [&size](char16_t) { ++size; });
  Units units;
  units.resize(static_cast<decltype(units.size())>(size));
  auto* out = reinterpret_cast<char16_t*>(units.data());
  DecodeUtf8(bytes, breaks, [&out](char16_t u) { *out++ = u; });
  return units;
}

// Qt's text in UTF-8, unpaired surrogates kept.
QByteArray ToUtf8(const QString& text);

// The same bytes with every line break as CR LF.
std::string WithCrLfBreaks(std::string_view bytes);

// Whether the bytes hold a surrogate written on its own, which only the box
// writes and only its own decoding reads back.
bool HoldsSurrogate(std::string_view bytes);

// Whether the bytes are UTF-8 as it is written by everyone else: no
// surrogates, nothing overlong, nothing cut off.
bool IsWellFormedUtf8(const QByteArray& bytes);

}  // namespace quelvaro::window
