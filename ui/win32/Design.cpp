/*
 * Turns the text stored in a program resource into a TDesign. LoadDesign finds the bytes, FromUtf8
 * widens them, and ParseDesign cuts the text into lines and hands those with content to ParseLine,
 * which takes fields off the front through a TLineReader and fills the design in place. The order
 * of lines matters: a describe line finds only controls listed above it. A line that cannot be
 * read throws, so no half-filled design is returned.
 */
#include "Design.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <string_view>

namespace {

// Reads the fields of one line from the left; what is left is the caption.
class TLineReader {
 public:
  explicit TLineReader(std::wstring_view line) : rest_(line) {}

  std::wstring Word() {
    SkipSpaces();
    // Without a further space find gives npos, which min turns into the end of the line.
    const std::size_t end = std::min(rest_.find(L' '), rest_.size());
    std::wstring word(rest_.substr(0, end));
    rest_.remove_prefix(end);
    if (word.empty()) throw std::runtime_error("design: a field is missing");
    return word;
  }

  int Number() {
    const std::wstring word = Word();
    wchar_t* end = nullptr;
    const long value = std::wcstol(word.c_str(), &end, 10);
    // "12px" leaves the end pointer at the p and throws. wcstol clamps an overflowing value to the
    // limits of long, which the range test rejects.
    if (*end != L'\0' || value < -100000 || value > 100000)
      throw std::runtime_error("design: a number is malformed");
    return static_cast<int>(value);
  }

  TDesignRect Rect() {
    TDesignRect rect;
    rect.left = Number();
    rect.top = Number();
    rect.width = Number();
    rect.height = Number();
    return rect;
  }

  // Unlike Word, this accepts an empty remainder, so a caption may be missing.
  std::wstring Rest() {
    SkipSpaces();
    return std::wstring(rest_);
  }

 private:
  void SkipSpaces() {
    while (!rest_.empty() && rest_.front() == L' ') rest_.remove_prefix(1);
  }
  std::wstring_view rest_;
};

void ParseLine(std::wstring_view line, TDesign& design) {
  TLineReader reader(line);
  const std::wstring kind = reader.Word();
  if (kind == L"window") {
    design.name = reader.Word();
    design.bounds = reader.Rect();
    design.caption = reader.Rest();
  } else if (kind == L"font") {
    design.fontHeight = reader.Number();
    design.fontCharset = static_cast<BYTE>(reader.Number());
    design.fontFace = reader.Rest();
  } else if (kind == L"label" || kind == L"memo" || kind == L"button") {
    TDesignControl control;
    control.kind = kind;
    control.name = reader.Word();
    control.bounds = reader.Rect();
    // The handler stands before the caption: "button B 8 200 75 25 Go Run it" gives the handler Go
    // and the caption "Run it".
    if (kind == L"button") control.handler = reader.Word();
    control.caption = reader.Rest();
    design.controls.push_back(std::move(control));
  } else if (kind == L"describe") {
    const std::wstring name = reader.Word();
    const auto control = std::ranges::find(design.controls, name, &TDesignControl::name);
    if (control == design.controls.end()) throw std::runtime_error("design: describes no control");
    control->description = reader.Rest();
  } else {
    throw std::runtime_error("design: unknown item");
  }
}

std::wstring FromUtf8(const char* bytes, int size) {
  if (size == 0) return {};
  // Given an explicit size, the call counts no terminating NUL; malformed bytes make it return 0.
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0);
  if (length <= 0) throw std::runtime_error("design: not UTF-8");
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, size, text.data(), length);
  return text;
}

}  // namespace

TDesign ParseDesign(const std::wstring& text) {
  TDesign design;
  std::wstring_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(L'\n'), rest.size());
    std::wstring_view line = rest.substr(0, end);
    // Steps over the line feed; a last line "ab" without one has end 2, and min removes 2
    // characters, not 3.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
    // The blank test comes first because front() needs a non-empty line.
    if (line.find_first_not_of(L' ') == std::wstring_view::npos || line.front() == L'#') continue;
    ParseLine(line, design);
  }
  if (design.name.empty()) throw std::runtime_error("design: no window");
  return design;
}

TDesign LoadDesign(HINSTANCE instance, const wchar_t* resourceName) {
  HRSRC resource = FindResourceW(instance, resourceName, RT_RCDATA);
  HGLOBAL loaded = resource != nullptr ? LoadResource(instance, resource) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) throw std::runtime_error("design: resource missing");
  return ParseDesign(FromUtf8(static_cast<const char*>(bytes),
                              static_cast<int>(SizeofResource(instance, resource))));
}
