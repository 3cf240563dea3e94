/*
 * Serves text from a live box while box_ is set and from kept_ once it is null, a switch Keep
 * makes for good.
 */
#include "LentText.h"

#include <utility>

#include "Memo.h"

namespace quelvaro::window {

LentText::LentText(QByteArray bytes) : kept_(std::move(bytes)) {}

LentText::LentText(TMemo& box, std::size_t start, std::size_t end)
    : box_(&box), start_(start), end_(end) {}

std::string_view LentText::Bytes() const {
  if (box_ != nullptr) return box_->HeldUtf8().substr(start_, end_ - start_);
  return {kept_.constData(), static_cast<std::size_t>(kept_.size())};
}

void LentText::Keep() {
  if (box_ == nullptr) return;
  const std::string_view bytes = Bytes();
  kept_ = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // Cleared only after the copy, because Bytes reads the box only while this is set.
  box_ = nullptr;
}

bool LentText::Lends(std::size_t start, std::size_t end) const {
  return box_ != nullptr && start_ == start && end_ == end;
}

bool LentText::Follow(bool insertion, std::size_t at, std::size_t length) {
  if (box_ == nullptr) return false;
  if (at >= end_) return true;
  // With 10 to 20 lent, inserting 3 at 10 gives 13 to 23, while deleting 5 at 6 reaches byte 10
  // and forces the copy.
  if (insertion ? at <= start_ : at + length <= start_) {
    start_ = insertion ? start_ + length : start_ - length;
    end_ = insertion ? end_ + length : end_ - length;
    return true;
  }
  Keep();
  return false;
}

}  // namespace quelvaro::window
