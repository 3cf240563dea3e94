#include "Application.h"

#include <commctrl.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "Unit1.h"

namespace {

TApplication application;

std::wstring FromUtf8(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length - 1));
  return wide;
}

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

void TApplication::HandleException() {
  std::wstring message;
  try {
    throw;
  } catch (const std::bad_alloc& e) {
    message = L"Out of memory: " + FromUtf8(e.what());
  } catch (const std::length_error& e) {
    message = L"Out of memory: " + FromUtf8(e.what());
  } catch (const std::exception& e) {
    message = FromUtf8(e.what());
  } catch (...) {
    message = L"An unknown error occurred.";
  }
  const HWND owner = Form1 != nullptr ? Form1->Handle() : nullptr;
  MessageBoxW(owner, message.c_str(), ProgramName().c_str(), MB_OK | MB_ICONERROR);
}
