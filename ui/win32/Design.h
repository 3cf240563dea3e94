// A window's design as the program stores it in a resource: the window's
// place, size and caption, its font, and its controls in creation order.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct TDesignRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct TDesignControl {
  std::wstring kind;  // "label", "memo" or "button"
  std::wstring name;
  TDesignRect bounds;    // pixels at 96 dots per inch
  std::wstring handler;  // the click handler's name; buttons only
  std::wstring caption;
  std::wstring description;  // for screen readers, beside the caption
};

struct TDesign {
  std::wstring name;
  TDesignRect bounds;  // the outer frame on the screen, pixels at 96 dots per inch
  std::wstring caption;
  int fontHeight = 0;  // character height in pixels at 96 dots per inch
  BYTE fontCharset = DEFAULT_CHARSET;
  std::wstring fontFace;
  std::vector<TDesignControl> controls;
};

// The design in the text form of the resource: UTF-8, one item a line, fields
// apart by spaces, the caption the rest of the line. Throws std::runtime_error
// on a line it cannot read.
TDesign ParseDesign(const std::wstring& text);

// Reads the design stored in the program's RCDATA resource of that name.
TDesign LoadDesign(HINSTANCE instance, const wchar_t* resourceName);
