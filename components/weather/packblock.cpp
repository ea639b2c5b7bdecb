/*
 * Decodes compressed data blocks into a TXArray, picking one of nine decoders by a numeric code.
 * Each decoder reads a bounded run of source bytes through Source and writes through ByteSink
 * (bytes) or WordSink (16-bit values); both throw once the block's byte limit is passed, so
 * malformed input ends in an exception rather than running on. The pair-table stage expands bytes,
 * and for codes 6 and 8 its output goes to a scratch array that a run-length or delta stage turns
 * into words. UnpackBlock copies the caller's bytes into a source array, converts element counts
 * and offsets to bytes, dispatches on the code, and turns any exception or odd byte count into a
 * result of 0.
 */
#include "packblock.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vdn {

namespace {

// Reads the n bytes of a block; anything past them is outside the block.
class Source {
 public:
  Source(const TXArray& src, int32_t start, int32_t n) : src_(src), pos_(start), end_(start + n) {
    // end_ is exclusive. Checking n against MaxBlockBytes keeps start + n within a small range, so
    // pos_ < end_ stays a valid test.
    if (start < 0 || n < 0 || n > MaxBlockBytes) throw EArrayIndexOutOfRange();
  }
  bool more() const { return pos_ < end_; }
  uint8_t next() {
    // Every decoder relies on this throw to stop on truncated input, for example a count byte with
    // nothing after it.
    if (pos_ >= end_) throw EArrayIndexOutOfRange();
    return src_.GetByte(pos_++);
  }

 private:
  const TXArray& src_;
  int32_t pos_;
  int32_t end_;
};

class ByteSink {
 public:
  ByteSink(TXArray& dest, int32_t offset) : dest_(dest), offset_(offset) {}
  void put(uint8_t b) {
    // The limit counts bytes written by this sink, not the position in dest.
    if (count_ >= MaxBlockBytes) throw EArrayIndexOutOfRange();
    dest_.SetByte(offset_ + count_++, b);
  }
  int32_t count() const { return count_; }

 private:
  TXArray& dest_;
  int32_t offset_;
  int32_t count_ = 0;
};

class WordSink {
 public:
  // SetInt indexes 16-bit elements, so the byte offset is halved: byte offset 10 becomes element
  // 5, and an odd offset rounds down.
  WordSink(TXArray& dest, int32_t byteOffset) : dest_(dest), first_(byteOffset / 2) {}
  void put(int16_t v) {
    // This caps output at 16383 words, which is 32766 bytes, the largest even count within
    // MaxBlockBytes.
    if (2 * (k_ + 1) > MaxBlockBytes) throw EArrayIndexOutOfRange();
    dest_.SetInt(first_ + k_++, v);
  }
  void repeat(int32_t k, int16_t v) {
    for (int32_t i = 0; i < k; ++i) put(v);
  }
  int32_t byteCount() const { return 2 * k_; }

 private:
  TXArray& dest_;
  int32_t first_;
  int32_t k_ = 0;
};

// Decodes one or more consecutive sections, each made of a pair table, a two-byte length and that
// many coded bytes. A code whose left entry is still itself is a literal. Any other code stands
// for the pair left, right, and each half may itself be a pair.
void expandPairs(Source& in, ByteSink& out) {
  std::array<uint8_t, 256> left{};
  std::array<uint8_t, 256> right{};
  std::array<uint8_t, 256> stack{};
  while (in.more()) {
    // The table is reset for each section. right is not reset, because it is only read for codes
    // whose left entry was set in this section.
    for (int c = 0; c < 256; ++c) left[c] = static_cast<uint8_t>(c);
    int c = 0;
    for (;;) {
      int count = in.next();
      // A count above 127 skips codes that stay literal and then stores a single entry. For
      // example, with c = 0 and count 130, c becomes 3 and one entry is read for code 3.
      if (count > 127) {
        c += count - 127;
        count = 0;
      }
      if (c == 256) break;
      if (c > 256) throw EDecompression();
      // A count of k reads k + 1 consecutive entries, stopping early if code 255 has been filled.
      for (int i = 0; i <= count && c < 256; ++i, ++c) {
        left[c] = in.next();
        // A right byte follows only when the entry is a real pair. A left byte equal to its own
        // code marks a literal with no partner.
        if (left[c] != c) right[c] = in.next();
      }
      if (c == 256) break;
    }
    // High byte first; two reads in one expression could come in either order.
    const int32_t sizeHi = in.next();
    const int32_t sizeLo = in.next();
    // Big-endian. For example, bytes 1 and 44 give 300 coded bytes.
    const int32_t size = 256 * sizeHi + sizeLo;
    int32_t read = 0;
    int sp = 0;
    for (;;) {
      uint8_t b;
      if (sp > 0) {
        b = stack[--sp];
      } else {
        if (read == size) break;
        b = in.next();
        ++read;
      }
      if (left[b] == b) {
        out.put(b);
      } else {
        // A cyclic table grows the stack without end; refuse it rather than loop.
        if (sp + 2 > static_cast<int>(stack.size())) throw EDecompression();
        // Right is pushed before left so that left is popped and emitted first, which keeps the
        // pair's order.
        stack[sp++] = right[b];
        stack[sp++] = left[b];
      }
    }
  }
}

// Byte 255 is followed by a count of zeros, 254 by a big-endian 16-bit value, 253 by a count of
// PackedMissing and 252 by a count of PackedMissing2. Any other byte (0 to 251) is emitted as its
// own value.
void runLength(Source& in, WordSink& out) {
  while (in.more()) {
    const uint8_t b = in.next();
    switch (b) {
      case 255:
        out.repeat(in.next(), 0);
        break;
      case 254: {
        const int hi = in.next();
        const int lo = in.next();
        // The bytes go through uint16_t so that values of 32768 and above wrap to negative
        // int16_t. For example, 254 1 44 gives 300.
        out.put(static_cast<int16_t>(static_cast<uint16_t>(256 * hi + lo)));
        break;
      }
      case 253:
        out.repeat(in.next(), PackedMissing);
        break;
      case 252:
        out.repeat(in.next(), PackedMissing2);
        break;
      default:
        out.put(b);
        break;
    }
  }
}

// v is the running value. 254 sets it absolutely from two bytes, and 255 sets it to the next byte
// minus 126. Any byte below 253 adds b - 126 to it. A run of 253 leaves v unchanged, so the next
// delta continues from before the run.
void delta(Source& in, WordSink& out) {
  uint16_t v = 0;
  while (in.more()) {
    const uint8_t b = in.next();
    switch (b) {
      case 253:
        out.repeat(in.next(), PackedMissing);
        break;
      case 254: {
        const int hi = in.next();
        const int lo = in.next();
        v = static_cast<uint16_t>(256 * hi + lo);
        out.put(static_cast<int16_t>(v));
        break;
      }
      case 255:
        v = static_cast<uint16_t>(in.next() - 126);
        out.put(static_cast<int16_t>(v));
        break;
      default:
        // The sum wraps modulo 65536. For example, v = 100 and b = 130 give 104, while b = 0 gives
        // -26.
        v = static_cast<uint16_t>(v + (b - 126));
        out.put(static_cast<int16_t>(v));
        break;
    }
  }
}

// Expands the pair table into a scratch array, then decodes that with the given word code.
template <typename WordCode>
void pairThen(const TXArray& src, int32_t start, int32_t n, TXArray& dest, int32_t destOffset,
              int32_t& outCount, WordCode code) {
  // On entry outCount holds the expected output in bytes. Three times that, clamped to
  // 1..MaxBlockBytes, sizes the intermediate buffer.
  const int64_t scratchSize = std::clamp<int64_t>(int64_t{outCount} * 3, 1, MaxBlockBytes);
  TXArray scratch(static_cast<int32_t>(scratchSize), TDataType::byteType);
  Source in(src, start, n);
  ByteSink mid(scratch, 0);
  expandPairs(in, mid);
  // The second stage reads only the bytes the pair stage produced, not the whole scratch array.
  Source in2(scratch, 0, mid.count());
  WordSink out(dest, destOffset);
  code(in2, out);
  outCount = out.byteCount();
}

}  // namespace

void unpackRaw(const TXArray& src, int32_t start, int32_t n, TXArray& dest, int32_t destOffset,
               int32_t& outCount) {
  Source in(src, start, n);
  ByteSink out(dest, destOffset);
  while (in.more()) out.put(in.next());
  outCount = out.count();
}

void unpackBitFlags(const TXArray& src, int32_t start, int32_t n, TXArray& dest, int32_t destOffset,
                    int32_t& outCount) {
  Source in(src, start, n);
  WordSink out(dest, destOffset);
  const uint8_t first = in.next();
  // The top three bits of the first byte count the unused bits at the end of the last byte. Data
  // starts at bit 3, most significant first. For example, n = 2 with spare = 2 gives bits 3..13,
  // which is 11 words of 0 or 1.
  const int32_t spare = first >> 5;
  const int32_t endBit = 8 * n - spare;
  uint8_t cur = first;
  for (int32_t bit = 3; bit < endBit; ++bit) {
    if (bit % 8 == 0) cur = in.next();
    out.put((cur & (128u >> (bit % 8))) ? 1 : 0);
  }
  outCount = out.byteCount();
}

void unpackPairTable(const TXArray& src, int32_t start, int32_t n, TXArray& dest,
                     int32_t destOffset, int32_t& outCount) {
  Source in(src, start, n);
  ByteSink out(dest, destOffset);
  expandPairs(in, out);
  outCount = out.count();
}

void unpackPairTableReordered(const TXArray& src, int32_t start, int32_t n, TXArray& dest,
                              int32_t destOffset, int32_t& outCount, int halfLess) {
  unpackPairTable(src, start, n, dest, destOffset, outCount);
  // Swaps bytes across the two halves after expansion. With outCount = 8 and halfLess = 0, h = 4:
  // bytes 4 and 1 swap, then 6 and 3, turning A0 A1 A2 A3 B0 B1 B2 B3 into A0 B0 A2 B2 A1 B1 A3
  // B3.
  const int32_t h = outCount / 2 - halfLess;
  for (int32_t j = 0; j < h; j += 2) {
    const int32_t a = destOffset + h + j;
    const int32_t b = destOffset + j + 1;
    const uint8_t t = dest.GetByte(a);
    dest.SetByte(a, dest.GetByte(b));
    dest.SetByte(b, t);
  }
}

void unpackRunLength(const TXArray& src, int32_t start, int32_t n, TXArray& dest,
                     int32_t destOffset, int32_t& outCount) {
  Source in(src, start, n);
  WordSink out(dest, destOffset);
  runLength(in, out);
  outCount = out.byteCount();
}

void unpackDelta(const TXArray& src, int32_t start, int32_t n, TXArray& dest, int32_t destOffset,
                 int32_t& outCount) {
  Source in(src, start, n);
  WordSink out(dest, destOffset);
  delta(in, out);
  outCount = out.byteCount();
}

void unpackPairRunLength(const TXArray& src, int32_t start, int32_t n, TXArray& dest,
                         int32_t destOffset, int32_t& outCount) {
  pairThen(src, start, n, dest, destOffset, outCount, runLength);
}

void unpackPairDelta(const TXArray& src, int32_t start, int32_t n, TXArray& dest,
                     int32_t destOffset, int32_t& outCount) {
  pairThen(src, start, n, dest, destOffset, outCount, delta);
}

int32_t UnpackBlock(const uint8_t* data, size_t length, TXArray& dest, int code, int32_t count,
                    int32_t offset) {
  try {
    // Input longer than one block, or negative count or offset, gives 0 before any allocation.
    if (length > static_cast<size_t>(MaxBlockBytes) || count < 0 || offset < 0) return 0;
    const int32_t el = dest.ArrayElSize();
    // The source array is at least 1024 bytes and three times the expected output, and never
    // shorter than the input.
    const int64_t want = std::max<int64_t>(int64_t{count} * 3 * el, 1024);
    const auto srcSize =
        static_cast<int32_t>(std::max<int64_t>(want, static_cast<int64_t>(length)));
    TXArray src(srcSize, TDataType::byteType);
    if (length > 0) std::memcpy(src.Data(), data, length);
    const auto n = static_cast<int32_t>(length);
    const int64_t destOffset64 = int64_t{el} * offset;
    // The element offset becomes a byte offset. One beyond the bytes dest reports in use is
    // refused.
    if (destOffset64 > dest.ArrayMemUsed()) return 0;
    const auto destOffset = static_cast<int32_t>(destOffset64);
    const int64_t preset64 = int64_t{count} * el;
    // Only the two pair-then-word codes read this preset, as a size hint. Every decoder overwrites
    // it with the bytes actually produced.
    int32_t outCount = static_cast<int32_t>(std::min<int64_t>(preset64, MaxBlockBytes));
    switch (code) {
      case 0:
        unpackRaw(src, 0, n, dest, destOffset, outCount);
        break;
      case 1:
        unpackBitFlags(src, 0, n, dest, destOffset, outCount);
        break;
      case 2:
        unpackPairTable(src, 0, n, dest, destOffset, outCount);
        break;
      case 3:
        unpackPairTableReordered(src, 0, n, dest, destOffset, outCount, 0);
        break;
      case 4:
        unpackPairTableReordered(src, 0, n, dest, destOffset, outCount, 1);
        break;
      case 5:
        unpackRunLength(src, 0, n, dest, destOffset, outCount);
        break;
      case 6:
        unpackPairRunLength(src, 0, n, dest, destOffset, outCount);
        break;
      case 7:
        unpackDelta(src, 0, n, dest, destOffset, outCount);
        break;
      case 8:
        unpackPairDelta(src, 0, n, dest, destOffset, outCount);
        break;
      default:
        return 0;
    }
    // Every decoder except raw copy and pair expansion produces whole 16-bit words. An odd byte
    // count from those two is treated as failure.
    if (outCount % 2 != 0) return 0;
    return outCount / el;
  } catch (...) {
    return 0;
  }
}

}  // namespace vdn
