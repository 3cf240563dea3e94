// Looks into and works on the running program's window from outside, for the
// tests under Wine:
//   window_probe text N    prints the whole text of box N (1, 2 or 3, in
//                          creation order) as UTF-8, its breaks as they are;
//   window_probe paste N   sends box N a WM_PASTE, as another program may,
//                          and returns once the box has handled it;
//   window_probe clipboard prints the clipboard's text as UTF-8, up to its
//                          first NUL, or nothing when it holds no text; when
//                          the clipboard cannot be read within 20 s, says
//                          which window holds it open or owns it, and fails;
//   window_probe hold      opens the clipboard, prints "held" and keeps it
//                          open until its standard input ends;
//   window_probe ansi FILE puts FILE's bytes on the clipboard as CF_TEXT
//                          alone, text in the ANSI code page, as an older
//                          program does; Windows makes the other forms of
//                          text from it when they are asked for;
//   window_probe accessible prints, for the window and each of its controls
//                          in creation order, a line of what a screen reader
//                          reads through the system's accessibility layer:
//                          role|name|description;
//   window_probe focus     prints the control that has the keyboard focus:
//                          "box N all" when box N's whole text is selected,
//                          "box N S-E" for another selection, "button N", or
//                          "none";
//   window_probe cursor    takes the cursor the program shows now as its
//                          idle one, prints "watching" and watches the cursor
//                          until its standard input ends; then prints "busy"
//                          if another cursor came meanwhile, and "idle" if
//                          the idle one is back;
//   window_probe notice    listens, as a screen reader does, for the
//                          program's live regions to change, prints
//                          "listening" and waits for one to change; then
//                          prints what a reader reads of it through the
//                          system's accessibility layer, its name, its size
//                          on screen and its LiveSetting, a line each:
//                          "name N", "size WxH", "live setting V"; waits at
//                          most 20 s more once its standard input ends.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which they need; the accessibility layer's GUIDs are
// defined here.
#include <initguid.h>
#include <oleacc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <thread>

#include "FindControl.h"

namespace {

HWND FindBox(const wchar_t* number) {
  const HWND window = MainWindow();
  return window == nullptr ? nullptr : FindControl(window, L"Edit", number);
}

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

std::wstring Hex(HRESULT result) {
  wchar_t hex[16] = {};
  std::swprintf(hex, 16, L"0x%08lx", static_cast<unsigned long>(result));
  return hex;
}

int WriteUtf8(const std::wstring& text) {
  const std::string utf8 = Utf8(text);
  _setmode(1, _O_BINARY);
  return std::fwrite(utf8.data(), 1, utf8.size(), stdout) == utf8.size() ? 0 : 1;
}

int PrintText(HWND box) {
  // WM_GETTEXT reaches into another process; its length comes first.
  const auto length = static_cast<int>(SendMessageW(box, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      SendMessageW(box, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return WriteUtf8(text);
}

// Describes a window of another process for a message: its class, its title
// and its process.
std::wstring Describe(HWND window) {
  if (window == nullptr) return L"none";
  wchar_t className[64] = {};
  wchar_t title[64] = {};
  GetClassNameW(window, className, 64);
  GetWindowTextW(window, title, 64);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return L"class " + std::wstring(className) + L", title '" + title + L"', process " +
         std::to_wstring(process);
}

// Ends the probe when the clipboard stays blocked: opening it waits for whoever
// holds it open, and reading its text waits for its owner to render the text.
class TClipboardWatchdog {
 public:
  TClipboardWatchdog() {
    watcher_ = std::thread([this] {
      for (int waited = 0; waited < 2000; ++waited) {
        if (done_) return;
        Sleep(10);
      }
      const std::wstring report = L"window_probe: the clipboard stays blocked while " +
                                  std::wstring(step_.load()) + L"; held open by: " +
                                  Describe(GetOpenClipboardWindow()) + L"; owned by: " +
                                  Describe(GetClipboardOwner()) + L"\n";
      std::fputs(Utf8(report).c_str(), stderr);
      std::fflush(stderr);
      ExitProcess(3);
    });
  }
  ~TClipboardWatchdog() {
    done_ = true;
    watcher_.join();
  }
  void Step(const wchar_t* step) { step_ = step; }

 private:
  std::atomic<bool> done_{false};
  std::atomic<const wchar_t*> step_{L"opening it"};
  std::thread watcher_;
};

int PrintClipboard() {
  TClipboardWatchdog watchdog;
  while (!OpenClipboard(nullptr)) Sleep(10);
  watchdog.Step(L"reading its text");
  std::wstring text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text.assign(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return WriteUtf8(text);
}

int HoldClipboard() {
  if (!OpenClipboard(nullptr)) {
    std::fputs("window_probe: cannot open the clipboard\n", stderr);
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  CloseClipboard();
  return 0;
}

int OfferAnsiText(const wchar_t* path) {
  FILE* file = _wfopen(path, L"rb");
  if (file == nullptr) {
    std::fputs("window_probe: cannot open the file\n", stderr);
    return 1;
  }
  std::string bytes;
  for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
  std::fclose(file);
  const HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
  auto* text = static_cast<char*>(GlobalLock(data));
  std::memcpy(text, bytes.c_str(), bytes.size() + 1);
  GlobalUnlock(data);
  while (!OpenClipboard(nullptr)) Sleep(10);
  EmptyClipboard();
  const bool set = SetClipboardData(CF_TEXT, data) != nullptr;
  CloseClipboard();
  if (!set) std::fputs("window_probe: cannot set the clipboard\n", stderr);
  return set ? 0 : 1;
}

// The cursor as the system keeps it: set by the program's SetCursor at once,
// whether or not the program gets round to drawing it.
HCURSOR CurrentCursor() {
  CURSORINFO info{};
  info.cbSize = sizeof info;
  return GetCursorInfo(&info) ? info.hCursor : nullptr;
}

int WatchCursor() {
  const HCURSOR idle = CurrentCursor();
  std::atomic<bool> done{false}, busy{false};
  std::thread watcher([&] {
    while (!done) {
      if (CurrentCursor() != idle) busy = true;
      Sleep(5);
    }
  });
  std::puts("watching");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  done = true;
  watcher.join();
  if (busy) std::puts("busy");
  if (CurrentCursor() == idle) std::puts("idle");
  return 0;
}

// The number of a control among those of its class, counted from 1 in
// creation order, or 0.
long NumberOf(HWND window, HWND control, const wchar_t* className) {
  for (long number = 1;; ++number) {
    const HWND found = FindControl(window, className, std::to_wstring(number).c_str());
    if (found == nullptr) return 0;
    if (found == control) return number;
  }
}

int PrintFocus() {
  const HWND window = MainWindow();
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (window == nullptr || !GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) {
    std::fputs("window_probe: no window\n", stderr);
    return 1;
  }
  std::wstring focus = L"none";
  if (const long box = NumberOf(window, info.hwndFocus, L"Edit")) {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(info.hwndFocus, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    const auto length = static_cast<DWORD>(SendMessageW(info.hwndFocus, WM_GETTEXTLENGTH, 0, 0));
    focus = L"box " + std::to_wstring(box) + L" " +
            (start == 0 && end == length ? L"all"
                                         : std::to_wstring(start) + L"-" + std::to_wstring(end));
  } else if (const long button = NumberOf(window, info.hwndFocus, L"Button")) {
    focus = L"button " + std::to_wstring(button);
  }
  return WriteUtf8(focus + L"\n");
}

}  // namespace

// A text property of an accessible object, or "-" where it has none.
std::wstring TextOf(IAccessible* object,
                    HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) {
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  if ((object->*get)(self, &text) != S_OK || text == nullptr) return L"-";
  std::wstring value(text, SysStringLen(text));
  SysFreeString(text);
  return value;
}

std::wstring RoleOf(IAccessible* object) {
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VARIANT role{};
  if (object->get_accRole(self, &role) != S_OK || role.vt != VT_I4) return L"-";
  // The roles a screen reader announces here, in the words of every locale.
  switch (role.lVal) {
    case ROLE_SYSTEM_WINDOW:
      return L"window";
    case ROLE_SYSTEM_CLIENT:
      return L"client";
    case ROLE_SYSTEM_STATICTEXT:
      return L"static text";
    case ROLE_SYSTEM_TEXT:
      return L"text";
    case ROLE_SYSTEM_PUSHBUTTON:
      return L"push button";
    default:
      return std::to_wstring(role.lVal);
  }
}

// The window's client area, then each control's.
int PrintAccessible() {
  const HWND window = MainWindow();
  if (window == nullptr) {
    std::fputs("window_probe: no window\n", stderr);
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring lines;
  auto describe = [&lines](HWND control, LONG part) {
    IAccessible* object = nullptr;
    if (AccessibleObjectFromWindow(control, static_cast<DWORD>(part), IID_IAccessible,
                                   reinterpret_cast<void**>(&object)) != S_OK ||
        object == nullptr) {
      lines += L"-|-|-\n";
      return;
    }
    lines += RoleOf(object) + L"|" + TextOf(object, &IAccessible::get_accName) + L"|" +
             TextOf(object, &IAccessible::get_accDescription) + L"\n";
    object->Release();
  };
  describe(window, OBJID_CLIENT);
  for (HWND control = GetWindow(window, GW_CHILD); control != nullptr;
       control = GetWindow(control, GW_HWNDNEXT))
    describe(control, OBJID_CLIENT);
  CoUninitialize();
  return WriteUtf8(lines);
}

// The live region that changed first, as a screen reader that listens
// outside the program is told of it.
struct THeard {
  HWND window = nullptr;
  LONG object = 0;
  LONG child = 0;
};
THeard heard;

void CALLBACK OnLiveRegionChanged(HWINEVENTHOOK /*hook*/, DWORD /*event*/, HWND window, LONG object,
                                  LONG child, DWORD /*thread*/, DWORD /*time*/) {
  if (heard.window == nullptr) heard = {window, object, child};
}

// Waits, handling the messages that bring the hook's events, until one came,
// or until 20 s after `inputEnded` was set.
void WaitToHear(HANDLE inputEnded) {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> deadline;
  while (heard.window == nullptr) {
    DWORD wait = INFINITE;
    if (deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return;
      wait = static_cast<DWORD>(left.count());
    }
    const DWORD woke =
        MsgWaitForMultipleObjects(deadline ? 0 : 1, &inputEnded, FALSE, wait, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0 && !deadline) deadline = Clock::now() + std::chrono::seconds(20);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

// UI Automation's view of a control's LiveSetting: 0 off, 1 polite, 2
// assertive. Its functions are looked up, as the headers here lack them.
std::wstring LiveSettingOf(HWND control) {
  using TNodeFromHandle = HRESULT(WINAPI*)(HWND, void**);
  using TGetPropertyValue = HRESULT(WINAPI*)(void*, int, VARIANT*);
  using TNodeRelease = BOOL(WINAPI*)(void*);
  const HMODULE core = LoadLibraryW(L"uiautomationcore.dll");
  if (core == nullptr) return L"unknown: no uiautomationcore.dll";
  const auto function = [core](const char* name) {
    return reinterpret_cast<void (*)()>(GetProcAddress(core, name));
  };
  const auto nodeFromHandle = reinterpret_cast<TNodeFromHandle>(function("UiaNodeFromHandle"));
  const auto getPropertyValue =
      reinterpret_cast<TGetPropertyValue>(function("UiaGetPropertyValue"));
  const auto nodeRelease = reinterpret_cast<TNodeRelease>(function("UiaNodeRelease"));
  if (nodeFromHandle == nullptr || getPropertyValue == nullptr || nodeRelease == nullptr)
    return L"unknown: no UI Automation client";
  void* node = nullptr;
  HRESULT result = nodeFromHandle(control, &node);
  if (FAILED(result) || node == nullptr) return L"unknown: no node, " + Hex(result);
  constexpr int kLiveSettingProperty = 30135;
  VARIANT value{};
  result = getPropertyValue(node, kLiveSettingProperty, &value);
  nodeRelease(node);
  if (FAILED(result)) return L"unknown: " + Hex(result);
  if (value.vt != VT_I4) return L"unknown: of type " + std::to_wstring(value.vt);
  return std::to_wstring(value.lVal);
}

// What a reader reads of the live region heard: its name, and where it
// shows on screen.
std::wstring ReadHeard() {
  IAccessible* object = nullptr;
  VARIANT child{};
  if (AccessibleObjectFromEvent(heard.window, static_cast<DWORD>(heard.object),
                                static_cast<DWORD>(heard.child), &object, &child) != S_OK ||
      object == nullptr)
    return L"name -\nsize -\n";
  BSTR name = nullptr;
  std::wstring text = L"-";
  if (object->get_accName(child, &name) == S_OK && name != nullptr) {
    text.assign(name, SysStringLen(name));
    SysFreeString(name);
  }
  LONG left = 0, top = 0, width = -1, height = -1;
  object->accLocation(&left, &top, &width, &height, child);
  object->Release();
  return L"name " + text + L"\nsize " + std::to_wstring(width) + L"x" + std::to_wstring(height) +
         L"\n";
}

int HearNotice() {
  const HWND window = MainWindow();
  DWORD process = 0;
  if (window == nullptr || GetWindowThreadProcessId(window, &process) == 0) {
    std::fputs("window_probe: no window\n", stderr);
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_OBJECT_LIVEREGIONCHANGED, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr,
                      OnLiveRegionChanged, process, 0, WINEVENT_OUTOFCONTEXT);
  if (hook == nullptr) {
    std::fputs("window_probe: cannot listen for live regions\n", stderr);
    return 1;
  }
  const HANDLE inputEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Left to read on once a notice is heard: the probe ends without waiting
  // for the end of its input.
  std::thread([inputEnded] {
    while (std::getchar() != EOF) {
    }
    SetEvent(inputEnded);
  }).detach();
  std::puts("listening");
  std::fflush(stdout);
  WaitToHear(inputEnded);
  UnhookWinEvent(hook);
  if (heard.window == nullptr) {
    std::fputs("window_probe: no live region changed\n", stderr);
    CoUninitialize();
    return 1;
  }
  const std::wstring read = ReadHeard() + L"live setting " + LiveSettingOf(heard.window) + L"\n";
  CoUninitialize();
  return WriteUtf8(read);
}

int wmain(int argc, wchar_t* argv[]) {
  if (argc == 2 && std::wcscmp(argv[1], L"accessible") == 0) return PrintAccessible();
  if (argc == 2 && std::wcscmp(argv[1], L"hold") == 0) return HoldClipboard();
  if (argc == 2 && std::wcscmp(argv[1], L"cursor") == 0) return WatchCursor();
  if (argc == 2 && std::wcscmp(argv[1], L"focus") == 0) return PrintFocus();
  if (argc == 2 && std::wcscmp(argv[1], L"notice") == 0) return HearNotice();
  if (argc == 2 && std::wcscmp(argv[1], L"clipboard") == 0) return PrintClipboard();
  if (argc == 3 && std::wcscmp(argv[1], L"ansi") == 0) return OfferAnsiText(argv[2]);
  if (argc != 3 || (std::wcscmp(argv[1], L"text") != 0 && std::wcscmp(argv[1], L"paste") != 0)) {
    std::fputs(
        "usage: window_probe text N | paste N | clipboard | hold | ansi FILE | cursor | "
        "focus | accessible | notice\n",
        stderr);
    return 2;
  }
  const HWND box = FindBox(argv[2]);
  if (box == nullptr) {
    std::fputs("window_probe: no such box\n", stderr);
    return 1;
  }
  if (std::wcscmp(argv[1], L"paste") == 0) {
    SendMessageW(box, WM_PASTE, 0, 0);
    return 0;
  }
  return PrintText(box);
}
