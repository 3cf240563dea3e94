// The line copies on x86 processors, 32-bit and 64-bit. Like the scans, every
// kernel is compiled for its own instruction set and chosen when the program
// runs.
#include <immintrin.h>

#include <cstdint>

#include "CopyLineKernels.h"

namespace quelvaro::kernels {

namespace {

// Each register is stored before it is looked at: most of a row is copied
// this way, and the units stored past the break are overwritten by whatever
// is written next.
__attribute__((target("sse2"))) const char* CopyLineSse2(const char* first, const char* last,
                                                         char*& out) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  // A whole register is loaded only while 16 bytes remain, so nothing at or past last is read. The
  // stores then stay within the last - first bytes that the loop over the lines has made room for.
  for (; last - first >= 16; first += 16, out += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                     _mm_cmpeq_epi8(block, nul));
    // One bit per byte, the lowest for the first byte, so the trailing zeros count the bytes
    // before the line end. A block starting "ab\r\n" gives a mask ending in 1100 and at = 2: out
    // moves past "ab", and the break is then written over the copied CR.
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) {
      const int at = __builtin_ctz(mask);
      out += at;
      return first + at;
    }
  }
  // At most 15 bytes are left and no line end has been found yet.
  return CopyLineScalar(first, last, out);
}

__attribute__((target("sse2"))) const char16_t* CopyLineSse2(const char16_t* first,
                                                             const char16_t* last, char16_t*& out) {
  const __m128i cr = _mm_set1_epi16('\r');
  const __m128i lf = _mm_set1_epi16('\n');
  const __m128i nul = _mm_setzero_si128();
  // Pointers count units here, and 8 units of 2 bytes fill the register.
  for (; last - first >= 8; first += 8, out += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(block, cr), _mm_cmpeq_epi16(block, lf)),
                     _mm_cmpeq_epi16(block, nul));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) {
      // The mask still has one bit per byte, so a matching unit sets two. A hit in unit 3 sets
      // bits 6 and 7, and 6 / 2 gives 3.
      const int at = __builtin_ctz(mask) / 2;
      out += at;
      return first + at;
    }
  }
  return CopyLineScalar(first, last, out);
}

__attribute__((target("avx2"))) const char* CopyLineAvx2(const char* first, const char* last,
                                                         char*& out) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i nul = _mm256_setzero_si256();
  for (; last - first >= 32; first += 32, out += 32) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), block);
    const __m256i hits =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(block, cr), _mm256_cmpeq_epi8(block, lf)),
                        _mm256_cmpeq_epi8(block, nul));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
    if (mask != 0) {
      const int at = __builtin_ctz(mask);
      out += at;
      return first + at;
    }
  }
  // Up to 31 bytes remain: the SSE2 copy can take 16 of them in one register and leave at most 15
  // to the scalar loop.
  return CopyLineSse2(first, last, out);
}

// A heading copied a block at a time.
class HeadingBlocks {
 public:
  // Keeps the pointer only, so the heading's buffer must outlive this object.
  HeadingBlocks(const char* heading, std::size_t size) : heading_(heading), size_(size) {}
  // Copies whole blocks: a heading of 40 bytes reads and writes 64. The buffer's padding covers
  // the read and kCopyOverrun the write, and the row's text then goes over the 24 extra bytes. An
  // empty heading copies nothing.
  void Put(char* out) const {
    for (std::size_t i = 0; i < size_; i += kHeadingBlockBytes)
      std::memcpy(out + i, heading_ + i, kHeadingBlockBytes);
  }

 private:
  const char* heading_;
  std::size_t size_;
};

// Bit i is set where byte i equals c; the upper 16 bits are 0.
__attribute__((target("sse2"))) std::uint32_t ByteBitsSse2(__m128i block, __m128i c) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, c)));
}

// Reads 64 bytes without a check, which the caller's window loop guarantees are there.
__attribute__((target("sse2"))) LineEndBits LineEndBitsSse2(const char* from) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  LineEndBits bits = {0, 0, 0};
  for (int i = 0; i < 64; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    // Byte 20 is bit 4 of the second register, and the shift by 16 makes it bit 20. The bits are
    // widened first because the shift goes up to 48, too far for 32 bits.
    bits.cr |= std::uint64_t{ByteBitsSse2(block, cr)} << i;
    bits.lf |= std::uint64_t{ByteBitsSse2(block, lf)} << i;
    bits.nul |= std::uint64_t{ByteBitsSse2(block, nul)} << i;
  }
  return bits;
}

// Copies 64 bytes however short the line is. RowWriter::Put calls it only when that many can be
// read from the line's start, and advances by the real length, so the excess is overwritten or
// left past the end of the output.
__attribute__((target("sse2"))) void Copy64Sse2(const char* from, char* to) {
  for (int i = 0; i < 64; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
}

// A heading of up to 64 bytes held in two registers, a longer one copied a
// block at a time.
class HeadingAvx2 {
 public:
  // Loads only what the padded buffer is sure to hold: a heading of 32 bytes may have nothing
  // after it, while one of 33 is padded to 64. An empty one is not read at all.
  __attribute__((target("avx2"))) HeadingAvx2(const char* heading, std::size_t size)
      : heading_(heading),
        size_(size),
        low_(size > 0 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(heading))
                      : _mm256_setzero_si256()),
        high_(size > 32 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(heading + 32))
                        : _mm256_setzero_si256()) {}

  // Up to 64 bytes, both registers are stored whatever the size, which spares a loop for each row.
  // An empty heading thus writes 64 zero bytes, exactly kCopyOverrun, so that constant can't
  // shrink without changing this.
  __attribute__((target("avx2"))) void Put(char* out) const {
    if (size_ <= 64) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), low_);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), high_);
      return;
    }
    for (std::size_t i = 0; i < size_; i += kHeadingBlockBytes)
      std::memcpy(out + i, heading_ + i, kHeadingBlockBytes);
  }

 private:
  // Read again after construction only for headings longer than 64 bytes.
  const char* heading_;
  std::size_t size_;
  __m256i low_;
  __m256i high_;
};

// The casts to 32 bits unsigned matter: the mask comes as an int, negative when byte 31 matches,
// and widening it directly would set bits 32 to 63 as well.
__attribute__((target("avx2"))) std::uint64_t Bits64Avx2(__m256i low, __m256i high, __m256i c) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, c))) |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, c)))}
             << 32;
}

__attribute__((target("avx2"))) LineEndBits LineEndBitsAvx2(const char* from) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
  // In the order of the fields of LineEndBits; all have the same type, so a swap would still
  // compile.
  return {Bits64Avx2(low, high, _mm256_set1_epi8('\r')),
          Bits64Avx2(low, high, _mm256_set1_epi8('\n')),
          Bits64Avx2(low, high, _mm256_setzero_si256())};
}

__attribute__((target("avx2"))) void Copy64Avx2(const char* from, char* to) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32)));
}

// Marks quotes and delimiters wherever they stand, inside quotes too; InterleaveRecordsByBits
// works out which of them count.
__attribute__((target("sse2"))) RecordBits RecordBitsSse2(const char* from, char delimiter) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i separator = _mm_set1_epi8(delimiter);
  RecordBits bits = {0, 0, 0, 0, 0};
  for (int i = 0; i < 64; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    bits.cr |= std::uint64_t{ByteBitsSse2(block, cr)} << i;
    bits.lf |= std::uint64_t{ByteBitsSse2(block, lf)} << i;
    bits.nul |= std::uint64_t{ByteBitsSse2(block, nul)} << i;
    bits.quote |= std::uint64_t{ByteBitsSse2(block, quote)} << i;
    bits.delimiter |= std::uint64_t{ByteBitsSse2(block, separator)} << i;
  }
  return bits;
}

__attribute__((target("avx2"))) RecordBits RecordBitsAvx2(const char* from, char delimiter) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
  // The order must follow RecordBits: cr, lf, nul, quote, delimiter.
  return {
      Bits64Avx2(low, high, _mm256_set1_epi8('\r')), Bits64Avx2(low, high, _mm256_set1_epi8('\n')),
      Bits64Avx2(low, high, _mm256_setzero_si256()), Bits64Avx2(low, high, _mm256_set1_epi8('"')),
      Bits64Avx2(low, high, _mm256_set1_epi8(delimiter))};
}

}  // namespace

// CopyLineSse2 serves only the rest: the last bytes that don't fill a window of 64, or everything
// from the first unfinished line on once a window holds a NUL.
__attribute__((target("sse2"))) Interleaved<char> InterleaveLinesSse2(
    const char* first, const char* last, const char* heading, std::size_t headingSize,
    bool lfBreaks, char* out, const char* limit) {
  return InterleaveLinesByBits<LineEndBitsSse2, Copy64Sse2, HeadingBlocks>(
      first, last, heading, headingSize, lfBreaks, out, limit, CopyLineSse2);
}

// Goes line by line throughout, as the search by bits is for bytes only. The char16_t pointers
// select the matching CopyLineSse2.
__attribute__((target("sse2"))) Interleaved<char16_t> InterleaveLinesSse2(
    const char16_t* first, const char16_t* last, const char16_t* heading, std::size_t headingSize,
    bool lfBreaks, char16_t* out, const char16_t* limit) {
  return InterleaveLinesWith(first, last, heading, headingSize, lfBreaks, out, limit, CopyLineSse2);
}

// HeadingAvx2 keeps a short heading in registers across the rows instead of reading it again for
// each.
__attribute__((target("avx2"))) Interleaved<char> InterleaveLinesAvx2(
    const char* first, const char* last, const char* heading, std::size_t headingSize,
    bool lfBreaks, char* out, const char* limit) {
  return InterleaveLinesByBits<LineEndBitsAvx2, Copy64Avx2, HeadingAvx2>(
      first, last, heading, headingSize, lfBreaks, out, limit, CopyLineAvx2);
}

// Unlike the lines, records get no copy for the rest. Of 100 bytes only the first 64 are examined,
// and a record whose break lies beyond them is left to the caller, with from at its start.
__attribute__((target("sse2"))) InterleavedRecords InterleaveRecordsSse2(
    const char* first, const char* last, char delimiter, const char* heading,
    std::size_t headingSize, bool lfBreaks, char* out, const char* limit) {
  return InterleaveRecordsByBits<RecordBitsSse2, Copy64Sse2, HeadingBlocks>(
      first, last, delimiter, heading, headingSize, lfBreaks, out, limit);
}

// Stops at the same places as the SSE2 version, since both run the same loop on the same bits.
__attribute__((target("avx2"))) InterleavedRecords InterleaveRecordsAvx2(
    const char* first, const char* last, char delimiter, const char* heading,
    std::size_t headingSize, bool lfBreaks, char* out, const char* limit) {
  return InterleaveRecordsByBits<RecordBitsAvx2, Copy64Avx2, HeadingAvx2>(
      first, last, delimiter, heading, headingSize, lfBreaks, out, limit);
}

}  // namespace quelvaro::kernels
