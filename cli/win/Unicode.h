// The program works in UTF-8; Windows speaks UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace quelvaro::cli {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace quelvaro::cli
