#include "ReaderNotice.h"

#include <stdexcept>

#include "ScreenReaderNotes.h"

namespace {

// EVENT_OBJECT_LIVEREGIONCHANGED, which the headers declare only for
// programs that need Windows 8; Windows 7 knows no live regions, and there the
// event goes unheeded.
constexpr DWORD kLiveRegionChanged = 0x8019;

}  // namespace

void TReaderNotice::Create(HWND parent, HINSTANCE instance) {
  // Shown, as readers may skip a hidden window, but of no size, so nothing is
  // drawn. Created after every control of the design, it names none of them.
  handle_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0,
                            0, 0, parent, nullptr, instance, nullptr);
  if (handle_ == nullptr) throw std::runtime_error("cannot create the notice for screen readers");
  MarkAsLiveRegion(handle_);
}

void TReaderNotice::Tell(const std::wstring& words) {
  SetWindowTextW(handle_, words.c_str());
  NotifyWinEvent(kLiveRegionChanged, handle_, OBJID_CLIENT, CHILDID_SELF);
}

void TReaderNotice::Forget() { ForgetScreenReaderNotes(handle_); }

std::wstring ProcessedNotice(std::size_t rows) {
  return L"处理完成，" + std::to_wstring(rows) + L" 行";
}
