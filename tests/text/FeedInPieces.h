// Feeds a text to a stream the way reads hand it over: in pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Interleave.h"

namespace quelvaro {

// Feeds `source` in pieces of the given sizes, cycling through them, then
// finishes the stream; returns all it wrote.
inline std::string FeedInPieces(InterleaveStream<char>& stream, std::string_view source,
                                const std::vector<std::size_t>& pieces) {
  std::string out;
  for (std::size_t at = 0, i = 0; at < source.size(); ++i) {
    const std::size_t size = std::min(pieces[i % pieces.size()], source.size() - at);
    stream.Feed(source.substr(at, size), out);
    at += size;
  }
  stream.Finish(out);
  return out;
}

}  // namespace quelvaro
