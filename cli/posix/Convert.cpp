/*
 * Converts a whole UTF-8 text with iconv, giving nothing if any step fails.
 */
#include <iconv.h>

#include <cerrno>

#include "Encoding.h"

namespace quelvaro::cli {

std::optional<std::string> FromUtf8(std::string_view utf8, const Encoding& encoding) {
  const iconv_t converter = iconv_open(encoding.iconvName, "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Room for four bytes per input byte and 16 more: 3 bytes get 28. A longer result makes iconv
  // fail.
  std::string result(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* out = result.data();
  std::size_t outLeft = result.size();
  const std::size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
  // The call without input writes what a stateful encoding needs to end in its initial state.
  const bool whole =
      done != static_cast<std::size_t>(-1) &&
      iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(converter);
  if (!whole) return std::nullopt;
  result.resize(result.size() - outLeft);
  return result;
}

}  // namespace quelvaro::cli
