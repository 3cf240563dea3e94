// A text that grows without filling what it grows by, for output that is
// written into it right after: a std::string fills every unit it grows by
// first, which costs a pass over the output of its own. Its storage grows by
// realloc, which moves a large block's pages to their new place rather than
// copying them (mremap, in the GNU C library): a text as large as memory
// allows is held once while it grows, where a std::string holds its old
// storage and a copy of it at each growth, up to twice its size.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quelvaro {

template <class CharT>
class TextBuffer {
 public:
  using View = std::basic_string_view<CharT>;

  TextBuffer() = default;
  explicit TextBuffer(View text) { append(text); }
  TextBuffer(TextBuffer&& other) noexcept { swap(other); }
  TextBuffer& operator=(TextBuffer&& other) noexcept {
    swap(other);
    return *this;
  }

  CharT* data() { return units_.get(); }
  const CharT* data() const { return units_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  operator View() const { return View(data(), size_); }

  // Grows to `size` units, the new ones unset until written, or cuts the
  // text to it. The storage is kept; when it grows, it grows to a power of
  // two, so that what the text holds does not hang on the steps it grew by.
  void resize(std::size_t size) {
    if (size > capacity_)
      Reallocate(size > std::numeric_limits<std::size_t>::max() / 2 ? size : std::bit_ceil(size));
    size_ = size;
  }
  void clear() { size_ = 0; }
  // Room for `capacity` units, so that growing up to it moves nothing.
  void reserve(std::size_t capacity) {
    if (capacity > capacity_) Reallocate(capacity);
  }

  TextBuffer& append(const CharT* first, const CharT* last) {
    const auto count = static_cast<std::size_t>(last - first);
    const std::size_t at = size_;
    resize(size_ + count);
    if (count > 0) std::memcpy(data() + at, first, count * sizeof(CharT));
    return *this;
  }
  TextBuffer& append(View text) { return append(text.data(), text.data() + text.size()); }

  void insert(std::size_t at, View text) {
    const std::size_t after = size_ - at;
    resize(size_ + text.size());
    std::memmove(data() + at + text.size(), data() + at, after * sizeof(CharT));
    std::memcpy(data() + at, text.data(), text.size() * sizeof(CharT));
  }

  // Drops the first `count` units; the rest moves to the start.
  void erase_front(std::size_t count) {
    std::memmove(data(), data() + count, (size_ - count) * sizeof(CharT));
    size_ -= count;
  }

  void swap(TextBuffer& other) noexcept {
    std::swap(units_, other.units_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  static_assert(std::is_trivially_copyable_v<CharT>);

  struct Free {
    void operator()(CharT* units) const { std::free(units); }
  };

  void Reallocate(std::size_t capacity) {
    if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(CharT)) throw std::bad_alloc();
    void* const units = std::realloc(units_.get(), capacity * sizeof(CharT));
    if (units == nullptr) throw std::bad_alloc();
    static_cast<void>(units_.release());
    units_.reset(static_cast<CharT*>(units));
    capacity_ = capacity;
  }

  std::unique_ptr<CharT, Free> units_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A buffer of bytes written as units of CharT in the machine's byte order:
// what a stream of UTF-16 units appends to, for a writer of bytes.
template <class CharT>
class UnitsInBytes {
 public:
  using View = std::basic_string_view<CharT>;

  explicit UnitsInBytes(TextBuffer<char>& bytes) : bytes_(bytes) {}

  CharT* data() { return reinterpret_cast<CharT*>(bytes_.data()); }
  std::size_t size() const { return bytes_.size() / sizeof(CharT); }
  void resize(std::size_t size) { bytes_.resize(size * sizeof(CharT)); }
  UnitsInBytes& append(const CharT* first, const CharT* last) {
    bytes_.append(reinterpret_cast<const char*>(first), reinterpret_cast<const char*>(last));
    return *this;
  }
  UnitsInBytes& append(View text) { return append(text.data(), text.data() + text.size()); }

 private:
  TextBuffer<char>& bytes_;
};

}  // namespace quelvaro
