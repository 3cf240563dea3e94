#include "Unit1.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "Application.h"
#include "Interleave.h"
#include "Lines.h"
#include "ScreenReaderNotes.h"
#include "WaitCursor.h"

TForm1* Form1 = nullptr;

namespace {

constexpr wchar_t kWindowClass[] = L"TForm1";
constexpr UINT kDesignDpi = 96;

int Scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), kDesignDpi); }

// The window's density. GetDpiForWindow exists from Windows 10 on; before it
// the system's density applies to every window.
UINT WindowDpi(HWND window) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow =
      reinterpret_cast<TGetDpiForWindow>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr) return getDpiForWindow(window);
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return static_cast<UINT>(dpi);
}

// The frame kept inside `area`: where it does not fit, it moves in, and
// where it is larger, it is cut to the area's size.
RECT KeptInside(const RECT& frame, const RECT& area) {
  const LONG width = std::min(frame.right - frame.left, area.right - area.left);
  const LONG height = std::min(frame.bottom - frame.top, area.bottom - area.top);
  const LONG left = std::clamp(frame.left, area.left, area.right - width);
  const LONG top = std::clamp(frame.top, area.top, area.bottom - height);
  return {left, top, left + width, top + height};
}

// The part of the monitor nearest to `frame` that windows may take: the
// screen without the taskbar.
RECT WorkAreaNear(const RECT& frame) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &monitor))
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
  return monitor.rcWork;
}

struct TKind {
  const wchar_t* windowClass;
  DWORD style;
  DWORD exStyle;
};

TKind KindOf(const std::wstring& kind) {
  if (kind == L"label") return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
  if (kind == L"button") return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
  // Both scroll bars, no wrapping; Enter types a break. The selection shows
  // only while the box has the focus.
  return {L"EDIT",
          ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN | WS_HSCROLL | WS_VSCROLL |
              WS_TABSTOP,
          WS_EX_CLIENTEDGE};
}

void RegisterWindowClass(HINSTANCE instance,
                         LRESULT(CALLBACK* windowProc)(HWND, UINT, WPARAM, LPARAM)) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, L"MAINICON");
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("cannot register the main window's class");
}

}  // namespace

TForm1::TForm1(HINSTANCE instance) : design_(LoadDesign(instance, L"TFORM1")) {
  RegisterWindowClass(instance, WindowProc);
  const TDesignRect& bounds = design_.bounds;
  // The window is made at the design's size and then scaled to the density
  // of the monitor it opens on, within that monitor's work area.
  handle_ = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, design_.caption.c_str(),
                            WS_OVERLAPPEDWINDOW, bounds.left, bounds.top, bounds.width,
                            bounds.height, nullptr, nullptr, instance, this);
  if (handle_ == nullptr) throw std::runtime_error("cannot create the main window");
  CreateControls(instance);
  notice_.Create(handle_, instance);
  const UINT dpi = WindowDpi(handle_);
  const int left = Scaled(bounds.left, dpi);
  const int top = Scaled(bounds.top, dpi);
  const RECT designed{left, top, left + Scaled(bounds.width, dpi),
                      top + Scaled(bounds.height, dpi)};
  // The designed place and size hold while they fit on the screen.
  const RECT frame = KeptInside(designed, WorkAreaNear(designed));
  SetWindowPos(handle_, nullptr, frame.left, frame.top, frame.right - frame.left,
               frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Scale(dpi);
}

TForm1::~TForm1() {
  if (IsWindow(handle_)) DestroyWindow(handle_);
  if (font_ != nullptr) DeleteObject(font_);
}

void TForm1::CreateControls(HINSTANCE instance) {
  // The creation order is the order in which Tab moves between the controls.
  controls_.reserve(design_.controls.size());
  int id = 100;
  for (const TDesignControl& control : design_.controls) {
    const TKind kind = KindOf(control.kind);
    const TDesignRect& r = control.bounds;
    // A control of no size is not shown: such a label names the box after it
    // for screen readers only.
    const DWORD shown = r.width > 0 && r.height > 0 ? WS_VISIBLE : 0;
    const HWND handle =
        CreateWindowExW(kind.exStyle, kind.windowClass, control.caption.c_str(),
                        WS_CHILD | shown | kind.style, r.left, r.top, r.width, r.height, handle_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), instance, nullptr);
    if (handle == nullptr) throw std::runtime_error("cannot create a control");
    if (!control.description.empty()) DescribeForScreenReaders(handle, control.description);
    Bind(control, handle);
  }
}

// Ties a control of the design to its field and its button to its handler.
void TForm1::Bind(const TDesignControl& design, HWND control) {
  const struct {
    const wchar_t* name;
    HWND* field;
    TMemo* box;
  } fields[] = {{L"Label1", &Label1, nullptr},   {L"Memo1", nullptr, &Memo1},
                {L"Label2", &Label2, nullptr},   {L"Memo2", nullptr, &Memo2},
                {L"Button1", &Button1, nullptr}, {L"Button2", &Button2, nullptr},
                {L"Button3", &Button3, nullptr}, {L"Memo3", nullptr, &Memo3},
                {L"Button4", &Button4, nullptr}};
  const struct {
    const wchar_t* name;
    THandler handler;
  } handlers[] = {{L"Button1Click", &TForm1::Button1Click},
                  {L"Button2Click", &TForm1::Button2Click},
                  {L"Button4Click", &TForm1::Button4Click},
                  {L"Button3Click", &TForm1::Button3Click}};
  for (const auto& field : fields) {
    if (design.name != field.name) continue;
    if (field.field != nullptr) *field.field = control;
    if (field.box != nullptr) field.box->Attach(control);
  }
  THandler onClick = nullptr;
  for (const auto& handler : handlers)
    if (design.handler == handler.name) onClick = handler.handler;
  if (!design.handler.empty() && onClick == nullptr)
    throw std::runtime_error("design: unknown handler");
  controls_.push_back({&design, control, onClick});
}

void TForm1::Scale(UINT dpi) {
  const HFONT old = font_;
  font_ = CreateFontW(-Scaled(design_.fontHeight, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      design_.fontCharset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, design_.fontFace.c_str());
  for (const TControl& control : controls_) {
    const TDesignRect& r = control.design->bounds;
    SetWindowPos(control.handle, nullptr, Scaled(r.left, dpi), Scaled(r.top, dpi),
                 Scaled(r.width, dpi), Scaled(r.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(control.handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
  if (old != nullptr) DeleteObject(old);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr || form->handle_ != window)
    return DefWindowProcW(window, message, wParam, lParam);
  return form->Handle(message, wParam, lParam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
        Click(reinterpret_cast<HWND>(lParam));
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // The focus comes back to the control that had it.
      if (LOWORD(wParam) == WA_INACTIVE) {
        focus_ = GetFocus();
      } else if (HIWORD(wParam) == 0) {
        SetFocus(focus_ != nullptr && IsChild(handle_, focus_) ? focus_ : Memo1.Handle());
        return 0;
      }
      break;
    case WM_NEXTDLGCTL:
      // IsDialogMessage asks for the next control this way on Tab.
      MoveFocus(LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                    : GetNextDlgTabItem(handle_, GetFocus(), wParam != 0));
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(handle_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      Scale(HIWORD(wParam));
      return 0;
    }
    case WM_DESTROY:
      for (const TControl& control : controls_)
        if (!control.design->description.empty()) ForgetScreenReaderNotes(control.handle);
      notice_.Forget();
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(handle_, message, wParam, lParam);
}

bool TForm1::HandleKey(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  const HWND focus = GetFocus();
  if (message.wParam == VK_RETURN) {
    const auto button = std::ranges::find_if(controls_, [focus](const TControl& control) {
      return control.handle == focus && control.onClick != nullptr;
    });
    if (button == controls_.end()) return false;
    // A key held down repeats; bit 30 marks the repeats.
    const bool repeated = (message.lParam & (1 << 30)) != 0;
    if (!repeated) Click(focus);
    return true;
  }
  if (message.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
    for (TMemo* box : {&Memo1, &Memo2, &Memo3}) {
      if (box->Handle() != focus) continue;
      SendMessageW(focus, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\t"));
      return true;
    }
  }
  return false;
}

// As in a dialog: a box that Tab moves into has its whole text selected.
void TForm1::MoveFocus(HWND control) {
  if (control == nullptr) return;
  SetFocus(control);
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
    SendMessageW(control, EM_SETSEL, 0, -1);
}

static std::wstring CaptionOf(HWND control) {
  std::wstring caption(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  caption.resize(static_cast<std::size_t>(
      GetWindowTextW(control, caption.data(), static_cast<int>(caption.size()))));
  return caption;
}

// A command that fails, in practice because memory ran out, is reported here:
// an exception must not unwind through the system's code that called the
// window procedure.
void TForm1::Click(HWND button) {
  for (const TControl& control : controls_) {
    if (control.handle != button || control.onClick == nullptr) continue;
    try {
      const TWaitCursor busy;
      (this->*control.onClick)(button);
    } catch (...) {
      TApplication::HandleException(CaptionOf(button));
    }
  }
}

// A clipboard without text (a picture, files) leaves the box empty, as the
// command empties the box before it pastes; Ctrl+Z brings back what it held.
void TForm1::Button1Click(HWND /*Sender*/) { Memo1.ReplaceText(Memo1.PastedText().value_or(u"")); }

// The box gets the pasted text already trimmed, so that the one step Ctrl+Z
// undoes brings back what the box held before the paste.
void TForm1::Button2Click(HWND /*Sender*/) {
  Memo2.ReplaceText(quelvaro::TrimText<char16_t>(Memo2.PastedText().value_or(u"")));
}

void TForm1::Button4Click(HWND /*Sender*/) {
  Memo3.SelectAll();
  Memo3.CopyToClipboard();
}

// The result goes into the box in one step rather than entry by entry: the
// text is the same, and a box that is handed 200,000 entries one at a time
// keeps the window frozen for a long time.
void TForm1::Button3Click(HWND /*Sender*/) {
  const std::u16string source = Memo1.Text();
  const std::u16string insert = Memo2.Text();
  const std::u16string result = quelvaro::InterleaveTitle<char16_t>(source, insert);
  Memo3.ReplaceText(result);
  notice_.Tell(ProcessedNotice(quelvaro::CountLines<char16_t>(result).lines));
}
