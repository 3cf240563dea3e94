/*
 * Sets and clears accessibility annotations on control windows through the system's annotation
 * service. Each function makes its own TAnnotations, which holds the service for that one call and
 * releases it on return. An annotation is found again by window, object and child identifiers, so
 * clearing must pass the same ones as setting.
 */
#include "ScreenReaderNotes.h"

// The GUIDs of the accessibility layer are defined here, once.
#include <initguid.h>
#include <oleacc.h>

#include <iterator>

namespace {

// UI Automation's LiveSetting property and its value Polite, which the
// headers here lack.
constexpr GUID kLiveSettingProperty = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG kPolite = 1;

// The system's annotation service, or null where it has none.
class TAnnotations {
 public:
  // The result goes unchecked because a failed CoCreateInstance leaves the pointer null, which
  // operator bool reports.
  TAnnotations() {
    CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                     reinterpret_cast<void**>(&services_));
  }
  ~TAnnotations() {
    if (services_ != nullptr) services_->Release();
  }
  // A copy would release the same reference twice.
  TAnnotations(const TAnnotations&) = delete;
  TAnnotations& operator=(const TAnnotations&) = delete;

  IAccPropServices* operator->() const { return services_; }
  explicit operator bool() const { return services_ != nullptr; }

 private:
  IAccPropServices* services_ = nullptr;
};

}  // namespace

void DescribeForScreenReaders(HWND control, const std::wstring& description) {
  const TAnnotations annotations;
  if (annotations)
    annotations->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                PROPID_ACC_DESCRIPTION, description.c_str());
}

void MarkAsLiveRegion(HWND control) {
  const TAnnotations annotations;
  if (!annotations) return;
  VARIANT polite{};
  // The tag must name the member that is filled, here lVal.
  polite.vt = VT_I4;
  polite.lVal = kPolite;
  annotations->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                           kLiveSettingProperty, polite);
}

void ForgetScreenReaderNotes(HWND control) {
  const TAnnotations annotations;
  // A new kind of annotation must be listed here too, or it would not be cleared.
  const MSAAPROPID notes[] = {PROPID_ACC_DESCRIPTION, kLiveSettingProperty};
  if (annotations)
    annotations->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, notes,
                                static_cast<int>(std::size(notes)));
}
