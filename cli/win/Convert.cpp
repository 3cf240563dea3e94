/*
 * Converts UTF-8 to a code page by way of UTF-16, giving nothing when the text is invalid or the
 * code page lacks a character.
 */
#include <windows.h>

#include <climits>

#include "Encoding.h"
#include "Unicode.h"

namespace quelvaro::cli {

std::optional<std::string> FromUtf8(std::string_view utf8, const Encoding& encoding) {
  // The Windows calls take lengths as int, so this keeps the cast below in range.
  if (utf8.size() > INT_MAX / 2) return std::nullopt;
  const int size = static_cast<int>(utf8.size());
  // Handled apart, because the calls below return 0 for failure.
  if (size == 0) return std::string();
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0) == 0)
    return std::nullopt;
  const std::wstring wide = Wide(utf8);
  // UTF-8 writes every character and takes no default character.
  const bool whole = encoding.codePage == CP_UTF8;
  // Without this flag a similar character could be put in unnoticed, with usedDefault still false.
  const DWORD flags = whole ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* const defaulted = whole ? nullptr : &usedDefault;
  const int wideSize = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(encoding.codePage, flags, wide.data(), wideSize, nullptr,
                                         0, nullptr, defaulted);
  if (length == 0 || usedDefault) return std::nullopt;
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(encoding.codePage, flags, wide.data(), wideSize, result.data(), length,
                      nullptr, defaulted);
  if (usedDefault) return std::nullopt;
  return result;
}

}  // namespace quelvaro::cli
