// Feeds a text to a stream, or to the UTF-8 check, the way reads hand it
// over: in pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Interleave.h"
#include "Utf8.h"

namespace quelvaro {

// Feeds `source` in pieces of the given sizes, cycling through them, then
// finishes the stream; returns all it wrote into a buffer of the type given.
template <class Out = std::string>
std::string FeedInPieces(InterleaveStream<char>& stream, std::string_view source,
                         const std::vector<std::size_t>& pieces) {
  Out out;
  for (std::size_t at = 0, i = 0; at < source.size(); ++i) {
    const std::size_t size = std::min(pieces[i % pieces.size()], source.size() - at);
    stream.Feed(source.substr(at, size), out);
    at += size;
  }
  stream.Finish(out);
  return std::string(std::string_view(out));
}

// What a UTF-8 check fed `bytes` in pieces of `piece` bytes finds.
struct Utf8Verdict {
  bool whole;               // all of it is UTF-8, no character cut at the end
  std::uint64_t badOffset;  // where the first character that is not starts
};

inline Utf8Verdict CheckUtf8InPieces(std::string_view bytes, std::size_t piece) {
  Utf8Check check;
  bool whole = true;
  for (std::size_t at = 0; at < bytes.size() && whole; at += piece)
    whole = check.Feed(bytes.substr(at, piece));
  return {whole && check.Finish(), check.BadOffset()};
}

}  // namespace quelvaro
