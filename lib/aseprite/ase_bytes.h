// Little-endian bytes as the .aseprite format stores them: a writer that
// appends the format's types to a buffer, and a reader over a span of bytes
// that checks every length against what is left before it reads.
#ifndef KOVRAST_ASEPRITE_ASE_BYTES_H
#define KOVRAST_ASEPRITE_ASE_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ase_writer {
 public:
  explicit ase_writer(std::vector<uint8_t> *out) : out_(out) {}
  size_t size() const { return out_->size(); }
  void byte(uint8_t v) { out_->push_back(v); }
  void word(uint16_t v) { uint(v, 2); }
  void dword(uint32_t v) { uint(v, 4); }
  void short16(int16_t v) { word(static_cast<uint16_t>(v)); }
  void long32(int32_t v) { dword(static_cast<uint32_t>(v)); }
  void zeros(size_t n) { out_->insert(out_->end(), n, 0); }
  void bytes(const uint8_t *p, size_t n) { out_->insert(out_->end(), p, p + n); }
  // A STRING: its length in a WORD (the caller keeps it below 65,536), then its bytes.
  void string(const std::string &s) {
    word(static_cast<uint16_t>(s.size()));
    bytes(reinterpret_cast<const uint8_t *>(s.data()), s.size());
  }
  // Overwrites the DWORD at `at` (a size known once what follows is written).
  void patch_dword(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out_)[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void patch_word(size_t at, uint16_t v) {
    (*out_)[at] = static_cast<uint8_t>(v);
    (*out_)[at + 1] = static_cast<uint8_t>(v >> 8);
  }

 private:
  void uint(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out_->push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> *out_;
};

// Reads a span; every read past its end fails and leaves the reader failed,
// so that a caller may read a record's fields and check once.
class ase_reader {
 public:
  ase_reader(const uint8_t *data, size_t size) : p_(data), left_(size) {}
  bool ok() const { return ok_; }
  size_t left() const { return left_; }
  const uint8_t *here() const { return p_; }

  uint8_t byte() { return static_cast<uint8_t>(uint(1)); }
  uint16_t word() { return static_cast<uint16_t>(uint(2)); }
  uint32_t dword() { return static_cast<uint32_t>(uint(4)); }
  int16_t short16() { return static_cast<int16_t>(word()); }
  int32_t long32() { return static_cast<int32_t>(dword()); }
  bool skip(size_t n) {
    if (!take(n)) return false;
    p_ += n, left_ -= n;
    return true;
  }
  // n bytes in place; nullptr (and failed) when fewer are left.
  const uint8_t *span(size_t n) {
    if (!take(n)) return nullptr;
    const uint8_t *at = p_;
    p_ += n, left_ -= n;
    return at;
  }
  std::string string() {
    const uint16_t n = word();
    const uint8_t *at = span(n);
    return at ? std::string(reinterpret_cast<const char *>(at), n) : std::string();
  }

 private:
  bool take(size_t n) {
    if (!ok_ || n > left_) ok_ = false;
    return ok_;
  }
  uint32_t uint(int n) {
    if (!take(static_cast<size_t>(n))) return 0;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t{p_[i]} << (8 * i);
    p_ += n, left_ -= static_cast<size_t>(n);
    return v;
  }
  const uint8_t *p_;
  size_t left_;
  bool ok_ = true;
};

#endif
