// A stretch of a box's text on the clipboard, lent rather than copied: read
// from the box itself for as long as the box keeps those bytes, followed
// where an edit before it moves them, and copied out of the box only when an
// edit is about to change them, or the box to go. Copy then costs nothing
// however large the text, and the text a program reads later is still the
// text that was copied.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <cstddef>
#include <string_view>

class TMemo;

namespace quelvaro::window {

class LentText {
 public:
  // Bytes of the text's own, for text that no box lends.
  explicit LentText(QByteArray bytes);
  // The box's bytes from start to end, as long as the box keeps them.
  LentText(TMemo& box, std::size_t start, std::size_t end);

  // The bytes as the box holds them, line breaks as they are; valid until
  // the box changes or the next call.
  std::string_view Bytes() const;

  // Copies the bytes out of the box, which is about to change them.
  void Keep();

  // Whether these are the box's bytes from start to end, still lent.
  bool Lends(std::size_t start, std::size_t end) const;

  // The box is about to insert or delete that many bytes at the place: the
  // stretch moves with an edit before it, and is copied out of the box before
  // an edit within it. Returns whether the box still lends it.
  bool Follow(bool insertion, std::size_t at, std::size_t length);

 private:
  QPointer<TMemo> box_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  QByteArray kept_;
};

}  // namespace quelvaro::window
