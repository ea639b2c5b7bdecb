// A typed value's data block: its size, writing and reading it, copying values through it.
#include "core/typeval.h"

#include "core/codepage.h"
#include "core/stdstrng.h"
#include "core/typevalimpl.h"
#include "core/xmlparser.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vdn {

using namespace typevalimpl;

// -- data block -----------------------------------------------------------------------------------

std::size_t TTypedValue::memberSizeBytes() const {
  std::size_t n = FIsArray ? 4 : 0;
  if (FPacked) return n + FPackBuf.size();
  for (const auto& m : FMembers) n += m->FIsScalar ? m->dataSize() : m->sizeBytes();
  return n;
}

void TTypedValue::writeBlock(std::uint8_t*& p) const {
  if (FIsScalar) {
    if (isText(FBaseType)) {
      if (!FHasText) return;
      auto n = static_cast<std::int32_t>(FBaseType == btyString ? FText.size() : FText.size() / 2);
      putCount(p, n);
      std::memcpy(p, FText.data(), FText.size());
      p += FText.size();
    } else if (FData) {
      std::size_t sz = fixedSizeOf(FBaseType);
      copyFixed(p, FData, sz);
      p += sz;
    }
    return;
  }
  if (FIsArray) putCount(p, static_cast<std::int32_t>(FMembers.size()));
  if (FPacked) {
    if (!FPackBuf.empty()) std::memcpy(p, FPackBuf.data(), FPackBuf.size());
    p += FPackBuf.size();
    return;
  }
  for (const auto& m : FMembers) {
    // Fixed-size scalar fields (a time step, say) are copied here without the full walk.
    if (m->FIsScalar && m->FData) {
      switch (fixedSizeOf(m->FBaseType)) {
        case 8:
          std::memcpy(p, m->FData, 8);
          p += 8;
          continue;
        case 4:
          std::memcpy(p, m->FData, 4);
          p += 4;
          continue;
        case 2:
          std::memcpy(p, m->FData, 2);
          p += 2;
          continue;
        case 1:
          *p++ = *m->FData;
          continue;
        default:
          break;
      }
    }
    m->writeBlock(p);
  }
}

void TTypedValue::getData(std::uint8_t* dataPtr) const {
  std::uint8_t* p = dataPtr;
  writeBlock(p);
}

// getFlatData of a record with fields.
std::size_t TTypedValue::flatRecordData(std::uint8_t* dataPtr, std::size_t room) const {
  if (const FlatLayout* layout = flatLayout()) {
    if (layout->total > room) return NOT_FLAT;
    std::uint8_t* p = dataPtr;
    if (layout->times) {
      const FlatField* f = layout->fields.data();
      for (const FlatField* end = f + layout->fields.size(); f != end; f += 3, p += 16) {
        std::memcpy(p, f[0].data, 4);
        std::memcpy(p + 4, f[1].data, 4);
        std::memcpy(p + 8, f[2].data, 8);
      }
      return layout->total;
    }
    for (const FlatField& f : layout->fields) {
      copyFixed(p, f.data, f.size);
      p += f.size;
    }
    return layout->total;
  }
  std::size_t done = 0;
  for (const auto& m : FMembers) {
    const std::size_t sz = m->FIsScalar && m->FData ? fixedSizeOf(m->FBaseType) : 0;
    if (sz == 0 || sz > room - done) return NOT_FLAT;
    copyFixed(dataPtr + done, m->FData, sz);
    done += sz;
  }
  return done;
}

std::vector<std::uint8_t> TTypedValue::getData() const {
  std::vector<std::uint8_t> block(sizeBytes());
  if (!block.empty()) getData(block.data());
  return block;
}

std::size_t TTypedValue::minBlockSize() const {
  if (FIsScalar) {
    if (isText(FBaseType)) return 4;
    return fixedSizeOf(FBaseType);
  }
  if (FIsArray) return 4;
  std::size_t n = 0;
  for (const auto& m : FMembers) n += m->minBlockSize();
  return n;
}

namespace {
// Reads the value's block at p, checking every step against the bytes left.
struct BlockReader {
  static std::int32_t count(const std::uint8_t*& p, std::size_t& remain, const TTypedValue& v,
                            const std::string& owner) {
    if (remain < 4)
      throw TypedValueError("Data block too short for " + describe(v, owner) +
                            ": needs a 4-byte count, " + std::to_string(remain) + " bytes left");
    std::int32_t n;
    std::memcpy(&n, p, 4);
    p += 4;
    remain -= 4;
    return n;
  }
};
}  // namespace

void TTypedValue::readScalarBlock(const std::uint8_t*& p, std::size_t& remain,
                                  const std::string& owner) {
  if (FBaseType > btyWString || FBaseType == btyNull)
    throw TypedValueError("Internal error: bad datatype in copyDataBlock");
  if (isText(FBaseType)) {
    std::int32_t n = BlockReader::count(p, remain, *this, owner);
    std::size_t need = static_cast<std::size_t>(n) * (FBaseType == btyString ? 1 : 2);
    if (n < 0 || need > remain)
      throw TypedValueError("Invalid length " + std::to_string(n) + " in data block for " +
                            describe(*this, owner) + ": " + std::to_string(remain) + " bytes left");
    FText.assign(reinterpret_cast<const char*>(p), need);
    FHasText = true;
    p += need;
    remain -= need;
    return;
  }
  std::size_t sz = fixedSizeOf(FBaseType);
  if (remain < sz)
    throw TypedValueError("Data block too short for " + describe(*this, owner) + ": needs " +
                          std::to_string(sz) + " bytes, " + std::to_string(remain) + " left");
  if (!FData) FData = FInline;
  copyFixed(FData, p, sz);
  p += sz;
  remain -= sz;
}

void TTypedValue::readBlock(const std::uint8_t*& p, std::size_t& remain, const std::string& owner) {
  if (FIsScalar) {
    readScalarBlock(p, remain, owner);
    return;
  }
  if (FIsArray) {
    std::int32_t m = BlockReader::count(p, remain, *this, owner);
    std::size_t elemMin = 0;
    std::size_t elemNodes = 1;
    if (const TTypedValue* e = elementOf(*this)) {
      elemMin = e->minBlockSize();
      elemNodes = e->nodeCount();
    } else {
      elemMin = isText(FBaseType) ? 4 : fixedSizeOf(FBaseType);
    }
    // Every element needs its minimum block; elements of no bytes at all are capped by count.
    bool absurd = m < 0 || (elemMin > 0 && static_cast<std::size_t>(m) > remain / elemMin) ||
                  (m > memberCount() &&
                   static_cast<std::size_t>(m) >
                       (elemMin > 0 ? MAX_ARRAY_VALUES : MAX_EMPTY_BLOCK_VALUES) / elemNodes);
    if (absurd)
      throw TypedValueError("Invalid element count " + std::to_string(m) + " in data block for " +
                            describe(*this, owner) + ": " + std::to_string(remain) + " bytes left");
    if (m != memberCount()) setElementCount(m);
    if (FPacked) {
      std::memcpy(FPackBuf.data(), p, FPackBuf.size());
      p += FPackBuf.size();
      remain -= FPackBuf.size();
      return;
    }
  }
  readMembers(p, remain, FName.empty() ? owner : FName);
}

namespace {
// A fixed-size scalar's 1, 2, 4 or 8 bytes, copied without a library call. Unlike copyFixed it
// has no branch for other sizes, whose memcpy call makes the one-pass loops save registers.
[[gnu::always_inline]] inline void copyScalarBytes(std::uint8_t* to, const std::uint8_t* from,
                                                   std::size_t size) {
  switch (size) {
    case 8:
      std::memcpy(to, from, 8);
      break;
    case 4:
      std::memcpy(to, from, 4);
      break;
    case 2:
      std::memcpy(to, from, 2);
      break;
    default:
      *to = *from;
      break;
  }
}
}  // namespace

// The members' blocks one after the other; inner names the value in errors.
void TTypedValue::readMembers(const std::uint8_t*& p, std::size_t& remain,
                              const std::string& inner) {
  for (auto& mem : FMembers) {
    if (mem->FIsScalar && mem->FData) {
      std::size_t sz = fixedSizeOf(mem->FBaseType);
      if (sz > 0 && remain >= sz) {
        copyScalarBytes(mem->FData, p, sz);
        p += sz;
        remain -= sz;
        continue;
      }
    }
    mem->readBlock(p, remain, inner);
  }
}

std::size_t TTypedValue::setOtherData(const std::uint8_t* newData, std::size_t size) {
  // A record of fixed-size scalar fields (a time step, say) is copied in one pass; of whole
  // times, without examining any field's size. First, as the block most taken here; a layout
  // has fields of some bytes, so a block that holds them is not empty.
  if (const FlatLayout* layout = flatLayout())  // only a record keeps one
    if (newData && size >= layout->total) [[likely]] {
      const std::uint8_t* p = newData;
      const FlatField* f = layout->fields.data();
      const FlatField* end = f + layout->fields.size();
      if (layout->twoTimes) {  // a time step: its fields without a loop
        std::memcpy(f[0].data, p, 4);
        std::memcpy(f[1].data, p + 4, 4);
        std::memcpy(f[2].data, p + 8, 8);
        std::memcpy(f[3].data, p + 16, 4);
        std::memcpy(f[4].data, p + 20, 4);
        std::memcpy(f[5].data, p + 24, 8);
        return 32;
      }
      if (layout->times) {
        for (; f != end; f += 3, p += 16) {
          std::memcpy(f[0].data, p, 4);
          std::memcpy(f[1].data, p + 4, 4);
          std::memcpy(f[2].data, p + 8, 8);
        }
        return layout->total;
      }
      if (layout->fours) {
        do {  // a layout has a field at least
          std::memcpy(f->data, p, 4);
          p += 4;
        } while (++f != end);
        return layout->total;
      }
      // No call, so that no register is saved.
      for (; f != end; p += f->size, ++f) copyScalarBytes(f->data, p, f->size);
      return layout->total;
    }
  if (!newData || size == 0) {
    if (FIsArray) setElementCount(0);
    return 0;
  }
  // A fixed-size scalar not yet holding data: one copy, the same checks as the walk.
  if (FIsScalar) {
    const std::size_t sz = fixedSizeOf(FBaseType);
    if (sz > 0 && size >= sz) {
      if (!FData) FData = FInline;
      copyFixed(FData, newData, sz);
      return sz;
    }
  }
  // A block too short for a record's layout is read by the walk, which copies the whole fields
  // before the end alike.
  if (flatLayout()) return walkBlockData(newData, size);
  return setBlockData(newData, size);
}

[[gnu::noinline]] std::size_t TTypedValue::setBlockData(const std::uint8_t* newData,
                                                        std::size_t size) {
  if (!FIsScalar && !FIsArray) {
    // A record that keeps no layout: its fields are copied while they are fixed-size scalars.
    // At the first that is not one, or does not fit, the walk starts over with its checks.
    std::size_t done = 0;
    for (const auto& m : FMembers) {
      const std::size_t sz = m->FIsScalar && m->FData ? fixedSizeOf(m->FBaseType) : 0;
      if (sz == 0 || size - done < sz) return walkBlockData(newData, size);
      copyFixed(m->FData, newData + done, sz);
      done += sz;
    }
    return done;
  }
  return walkBlockData(newData, size);
}

[[gnu::noinline]] std::size_t TTypedValue::walkBlockData(const std::uint8_t* newData,
                                                         std::size_t size) {
  const std::uint8_t* p = newData;
  std::size_t remain = size;
  if (!FIsScalar && !FIsArray)
    readMembers(p, remain, FName);  // a record's fields straight away: readBlock only passes them on
  else
    readBlock(p, remain, FName);
  return size - remain;
}

void TTypedValue::copyFrom(const TTypedValue* srcValue) {
  if (!srcValue) return;
  std::size_t n = srcValue->sizeBytes();
  if (n == 0) return;
  if (n <= 64) {
    std::uint8_t buf[64];
    srcValue->getData(buf);
    setData(buf, n);
    return;
  }
  std::vector<std::uint8_t> block(n);
  srcValue->getData(block.data());
  setData(block.data(), n);
}

void TTypedValue::copyDataTo(TTypedValue* dest) const {
  if (dest) dest->copyFrom(this);
}

}  // namespace vdn
