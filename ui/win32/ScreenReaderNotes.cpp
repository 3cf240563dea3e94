#include "ScreenReaderNotes.h"

// The GUIDs of the accessibility layer are defined here, once.
#include <initguid.h>
#include <oleacc.h>

namespace {

// The system's annotation service, or null where it has none.
class TAnnotations {
 public:
  TAnnotations() {
    CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                     reinterpret_cast<void**>(&services_));
  }
  ~TAnnotations() {
    if (services_ != nullptr) services_->Release();
  }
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

void ForgetScreenReaderNotes(HWND control) {
  const TAnnotations annotations;
  if (annotations)
    annotations->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                &PROPID_ACC_DESCRIPTION, 1);
}
