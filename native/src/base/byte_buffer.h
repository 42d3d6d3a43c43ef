// Bytes built up by appending, for a result made in one pass and handed on in pieces
// (the pieces of an export file): one block, grown with realloc and reused.
#pragma once

#include <cstddef>
#include <string_view>

namespace tv {

// Bytes built up by appending, in one block that grows with realloc: the allocator moves
// a large block by remapping its pages rather than copying them, so a file of any size
// is built in about its own size of memory and without copies.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  // Makes room for `extra` more bytes, growing by at least half the block; false (and
  // nothing changed) when the memory cannot be had.
  bool reserve_more(std::size_t extra);

  // Appends within the room that reserve_more made: the caller reserves first.
  void append(std::string_view bytes);

  std::string_view view() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

  // Empties the buffer and keeps its block for the next bytes.
  void clear() { size_ = 0; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tv
