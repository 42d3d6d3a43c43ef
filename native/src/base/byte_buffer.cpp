// The growing byte block (see byte_buffer.h).
#include "base/byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace tv {
namespace {

// The first block; it then grows by half of itself at a time.
constexpr std::size_t kInitialCapacity = 64 * 1024;

}  // namespace

// Owns one malloc-style block that moves hand over, leaving the source empty and reusable. Callers
// pair reserve_more(), which may move the block and so invalidate earlier views, with append(),
// which only copies. size_ never exceeds capacity_ as long as they do.
ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { std::free(data_); }

bool ByteBuffer::reserve_more(std::size_t extra) {
  if (extra <= capacity_ - size_) return true;
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  // Rules out overflow in size_ + extra below.
  if (extra > kMax - size_) return false;
  const std::size_t half = capacity_ / 2;
  const std::size_t by_half = capacity_ > kMax - half ? kMax : capacity_ + half;
  // A full 64 KiB block asked for 10 more bytes grows to 96 KiB.
  const std::size_t capacity = std::max({size_ + extra, by_half, kInitialCapacity});
  void* grown = std::realloc(data_, capacity);
  // A failed realloc leaves the old block valid, so data_ is still untouched here.
  if (grown == nullptr) return false;
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
  return true;
}

void ByteBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

}  // namespace tv
