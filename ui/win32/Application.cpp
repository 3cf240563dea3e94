#include "Application.h"

#include <commctrl.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "Unit1.h"

namespace {

TApplication application;

// The program's file name without its folder and extension, which is what the
// error box shows as the program's name.
std::wstring ProgramName() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path);
  name.erase(0, name.find_last_of(L"\\/") + 1);
  if (const std::size_t dot = name.find_last_of(L'.'); dot != std::wstring::npos) name.erase(dot);
  return name;
}

}  // namespace

TApplication* Application = &application;

void TApplication::Initialize() {
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
}

void TApplication::CreateForm() { Form1 = new TForm1(GetModuleHandleW(nullptr)); }

int TApplication::Run(int showCommand) {
  const HWND window = Form1->Handle();
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab and Shift+Tab move between the controls.
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  delete Form1;
  Form1 = nullptr;
  return static_cast<int>(message.wParam);
}

// What went wrong, as a person reads it, and what the person can do about it:
// the same words as the Linux window's.
struct Cause {
  std::wstring words;
  std::wstring advice;
};

static Cause CauseOfCurrentException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return {L"内存不足", L"请减少文本后再试。"};
  } catch (const std::length_error&) {
    return {L"文本太长", L"请减少文本后再试。"};
  } catch (...) {
    // A fault of the program rather than of the text: whatever message it
    // carries names code, not anything the user did.
    return {L"发生了意外错误", {}};
  }
}

void TApplication::HandleException(const std::wstring& command) {
  const Cause cause = CauseOfCurrentException();
  std::wstring message = cause.words + L"，";
  message += command.empty() ? L"操作未能完成。" : L"“" + command + L"”未能完成。";
  if (!cause.advice.empty()) message += L"\n" + cause.advice;
  const HWND owner = Form1 != nullptr ? Form1->Handle() : nullptr;
  MessageBoxW(owner, message.c_str(), ProgramName().c_str(), MB_OK | MB_ICONERROR);
}
