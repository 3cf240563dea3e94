#include "Application.h"

#include <commctrl.h>
#include <objbase.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "Clipboard.h"
#include "Unit1.h"

namespace {

TApplication application;

// The program's name as the error box shows it: the main window's caption.
std::wstring ProgramName() {
  const HWND window = Form1 != nullptr ? Form1->Handle() : nullptr;
  std::wstring name(window != nullptr ? GetWindowTextLengthW(window) + 1 : 0, L'\0');
  if (!name.empty())
    name.resize(static_cast<std::size_t>(
        GetWindowTextW(window, name.data(), static_cast<int>(name.size()))));
  return name.empty() ? L"Quelvaro" : name;
}

}  // namespace

TApplication* Application = &application;

void TApplication::Initialize() {
  // COM, for the screen readers' annotations of the controls.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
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
    if (Form1->HandleKey(message)) continue;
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
  } catch (const TClipboardError&) {
    return {L"无法使用剪贴板", L"剪贴板可能正被别的程序占用，请稍后再试。"};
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
