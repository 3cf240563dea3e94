/*
 * Turns Qt text into the box's UTF-8 bytes, and rewrites or checks such bytes without decoding
 * them to UTF-16.
 */
#include "Utf16Utf8.h"

#include "Utf8.h"

namespace quelvaro::window {

QByteArray ToUtf8(const QString& text) {
  // Qt's own conversion is the quicker one, but it cannot keep an unpaired
  // surrogate.
  if (text.isValidUtf16()) return text.toUtf8();
  const auto* p = reinterpret_cast<const char16_t*>(text.utf16());
  return ToUtf8<QByteArray>(p, p + text.size());
}

std::string WithCrLfBreaks(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char b = bytes[i];
    if (b != '\r' && b != '\n') {
      text.push_back(b);
      continue;
    }
    // The LF of a CR LF pair is skipped, so the pair counts as one break: CR CR LF comes out as
    // two breaks, not three.
    if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    text.append("\r\n");
  }
  return text;
}

// After the lead byte ED, a second byte from A0 up means a surrogate: U+D7FF is ED 9F BF, U+D800
// is ED A0 80.
bool HoldsSurrogate(std::string_view bytes) {
  for (std::size_t at = bytes.find('\xed'); at != std::string_view::npos;
       at = bytes.find('\xed', at + 1))
    if (at + 1 < bytes.size() && static_cast<unsigned char>(bytes[at + 1]) >= 0xa0) return true;
  return false;
}

bool IsWellFormedUtf8(const QByteArray& bytes) {
  quelvaro::Utf8Check check;
  return check.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) &&
         check.Finish();
}

}  // namespace quelvaro::window
