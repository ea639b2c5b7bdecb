/*
 * This checks whether a file is a .NET assembly. It reads the whole file and walks its PE headers
 * in order: DOS header, PE signature, optional header, data directories, and then sections. A file
 * with a CLR header counts as an assembly, unless it also has an export table that lists at least
 * one function. The runtime functions report that no runtime is present: start and unload give
 * false, and createDotNetObject either throws or gives false.
 */
#include "core/dotnet.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace vdn {

namespace {

// The headers needed live in the first few kilobytes; sections can lie anywhere in the file.
constexpr std::uint64_t kMaxImageSize = 512ull * 1024 * 1024;

// Bytes are combined in little-endian order. There is no bounds check here, so callers test with
// fits first.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Written as a subtraction so that at+len cannot overflow. With a size of 100, at 96 and len 8
// fail, while at 96 and len 4 pass.
bool fits(const std::vector<unsigned char>& b, std::uint64_t at, std::uint64_t len) {
  return at <= b.size() && len <= b.size() - at;
}

// File offset of a relative virtual address through the section table; false when no section
// holds it.
bool rvaToOffset(const std::vector<unsigned char>& img, std::size_t sections, unsigned count,
                 std::uint32_t rva, std::uint64_t& offset) {
  // Each section header is 40 bytes long. The virtual size is used, or the raw size when that is
  // 0. With vaddr 0x2000, rawPtr 0x600 and rva 0x2010, the offset is 0x610.
  for (unsigned i = 0; i < count; ++i) {
    std::size_t s = sections + 40u * i;
    if (!fits(img, s, 40)) return false;
    std::uint32_t vsize = le32(img, s + 8), vaddr = le32(img, s + 12);
    std::uint32_t rawSize = le32(img, s + 16), rawPtr = le32(img, s + 20);
    std::uint32_t size = vsize ? vsize : rawSize;
    if (rva >= vaddr && rva - vaddr < size) {
      offset = std::uint64_t(rawPtr) + (rva - vaddr);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string dotNetUnavailableText(const std::string& what) {
  return "The .NET runtime is not available on this system: " + what + " cannot be used";
}

bool isDotNetAssembly(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  std::streamoff size = in.tellg();
  if (size < 64 || static_cast<std::uint64_t>(size) > kMaxImageSize) return false;
  std::vector<unsigned char> img(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(img.data()), size)) return false;
  if (img[0] != 'M' || img[1] != 'Z') return false;
  // The size of at least 64, checked above, keeps this read at 0x3c in range.
  std::uint32_t pe = le32(img, 0x3c);
  if (!fits(img, pe, 24) || std::memcmp(&img[pe], "PE\0\0", 4) != 0) return false;
  // The 24 bytes checked above cover both header reads.
  unsigned sectionCount = le16(img, pe + 6);
  std::uint16_t optSize = le16(img, pe + 20);
  std::size_t opt = pe + 24;
  if (!fits(img, opt, optSize) || optSize < 2) return false;
  std::uint16_t magic = le16(img, opt);
  std::size_t dirs;
  // The data directories start 96 bytes into a PE32 optional header and 112 bytes into a PE32+
  // one. Their count field sits 4 bytes before them.
  if (magic == 0x10b)
    dirs = opt + 96;  // PE32
  else if (magic == 0x20b)
    dirs = opt + 112;  // PE32+
  else
    return false;
  std::size_t dirCountAt = dirs - 4;
  // Both the count and the directories must lie within the optional header's stated size, not just
  // within the file.
  if (!fits(img, dirCountAt, 4) || dirCountAt + 4 > opt + optSize) return false;
  std::uint32_t dirCount = le32(img, dirCountAt);
  // Directory 0 is the export table, 14 the CLR header.
  if (dirCount < 15 || !fits(img, dirs, 15 * 8) || dirs + 15 * 8 > opt + optSize) return false;
  std::uint32_t clrRva = le32(img, dirs + 14 * 8), clrSize = le32(img, dirs + 14 * 8 + 4);
  if (clrRva == 0 || clrSize == 0) return false;
  std::uint32_t expRva = le32(img, dirs), expSize = le32(img, dirs + 4);
  // A CLR header with no export table counts as an assembly.
  if (expRva == 0 || expSize == 0) return true;
  std::uint64_t expOff = 0;
  std::size_t sections = opt + optSize;
  // The export directory must map to a section and hold 40 bytes; its function count sits at
  // offset 20.
  if (!rvaToOffset(img, sections, sectionCount, expRva, expOff) || !fits(img, expOff, 40)) {
    return false;
  }
  // NumberOfFunctions of the export directory.
  return le32(img, static_cast<std::size_t>(expOff) + 20) == 0;
}

// No runtime is ever started here.
bool startDotNetRuntime() { return false; }

bool createDotNetObject(const std::string& assemblyPath, const std::string& typeName,
                        const std::string& /*domainName*/, bool raise) {
  // With raise set, the error names both the type and the assembly.
  if (raise) throw DotNetError(dotNetUnavailableText(typeName + " of " + assemblyPath));
  return false;
}

bool unloadDotNetDomain(const std::string& /*domainName*/) { return false; }

}  // namespace vdn
