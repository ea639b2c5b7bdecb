/*
 * Converts between CP1252 bytes, UTF-8 and UTF-16, and decodes stored text and XML files to UTF-8.
 * decodeUtf8 is the one validator: isValidUtf8, the mark repair in textFromBytes and the encode
 * template all step through text with it. cp1252ByteOf and cp1252ToUtf8 share kHighTable for the
 * bytes 0x80..0x9F, the only range where the code treats a byte as anything but its own code
 * point. xmlTextFromBytes picks the decoding from a byte-order mark or the declaration's encoding,
 * decodes through textFromBytes, then blanks that encoding through findDeclEncoding.
 */
#include "core/codepage.h"

#include <array>
#include <cstdint>

namespace vdn {

namespace {

// Code points of the bytes 0x80..0x9F; the unassigned ones keep their own value.
constexpr std::array<char16_t, 32> kHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Decodes one UTF-8 character at text[i]; returns its length, or 0 when the bytes there are not
// a well-formed character.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  // The lead byte fixes the length and its payload bits; e.g. C3 A9 gives len 2 and c = 0x03, then
  // (0x03 << 6) | 0x29 = 0xE9.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    c = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    c = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    c = b0 & 0x07;
    min = 0x10000;
  } else {
    // A continuation byte (10xxxxxx) or a byte F8..FF cannot start a character.
    return 0;
  }
  // A character cut off by the end of the text is malformed; nothing is read past the end.
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // min rejects overlong forms, e.g. C0 80 decodes to 0, below 0x80; surrogates and values past
  // U+10FFFF are rejected as well.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

template <typename OnMissing>
std::string encode(std::string_view text, OnMissing onMissing) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    std::size_t len = decodeUtf8(text, i, c);
    // A malformed byte is reported as U+FFFD and skipped alone, so decoding resumes at the very
    // next byte.
    if (len == 0) {
      onMissing(out, U'\uFFFD');
      ++i;
      continue;
    }
    int b = cp1252ByteOf(c);
    if (b < 0) {
      onMissing(out, c);
    } else {
      out += static_cast<char>(b);
    }
    i += len;
  }
  return out;
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](std::size_t i) -> char32_t {
    auto a = static_cast<unsigned char>(bytes[i]);
    auto b = static_cast<unsigned char>(bytes[i + 1]);
    // Each code unit is two bytes, the high byte first when bigEndian.
    return bigEndian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    // A high surrogate with a whole unit after it that is a low surrogate makes one character:
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t lo = unit(i + 2);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A surrogate that is not part of a pair has no UTF-8 form, so it becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    appendUtf8(out, u);
  }
  // An odd byte count leaves one byte that is no whole code unit.
  if (i < bytes.size()) appendUtf8(out, 0xFFFD);
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool isXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The span [begin, end) of the declaration's `encoding="..."` pseudo-attribute, with the blanks
// before it, and its value; false when the text has no declaration or it names no encoding.
bool findDeclEncoding(std::string_view text, std::size_t& begin, std::size_t& end,
                      std::string_view& value) {
  // The declaration must open the text, as "<?xml" followed by a blank; only the part before the
  // first "?>" is searched.
  if (!startsWith(text, "<?xml") || text.size() < 6 || !isXmlBlank(text[5])) return false;
  std::size_t close = text.find("?>");
  if (close == std::string_view::npos) return false;
  std::string_view decl = text.substr(0, close);
  std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return false;
  std::size_t p = at + 8;
  while (p < decl.size() && isXmlBlank(decl[p])) ++p;
  if (p >= decl.size() || decl[p] != '=') return false;
  ++p;
  while (p < decl.size() && isXmlBlank(decl[p])) ++p;
  if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\'')) return false;
  char quote = decl[p];
  std::size_t q = decl.find(quote, p + 1);
  if (q == std::string_view::npos) return false;
  value = decl.substr(p + 1, q - p - 1);
  // begin moves back over the blanks before "encoding", so in `<?xml version="1.0" encoding="x"?>`
  // the span runs from the blank after "1.0" to the closing quote.
  begin = at;
  while (begin > 0 && isXmlBlank(decl[begin - 1])) --begin;
  end = q + 1;
  return true;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only ASCII letters are folded, which is all the encoding names compared here need.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
  // e.g. 0xE9 takes two bytes: 0xC0 | 0x03 = C3 and 0x80 | 0x29 = A9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      appendUtf8(out, kHighTable[b - 0x80]);
    } else {
      appendUtf8(out, b);
    }
  }
  return out;
}

int cp1252ByteOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  // No table entry lies beyond U+FFFF, so the search is skipped there.
  if (c > 0xFFFF) return -1;
  for (std::size_t i = 0; i < kHighTable.size(); ++i) {
    if (kHighTable[i] == c) return static_cast<int>(0x80 + i);
  }
  return -1;
}

std::string utf8ToCp1252Xml(std::string_view text) {
  return encode(text, [](std::string& out, char32_t c) {
    out += "&#";
    out += std::to_string(static_cast<std::uint32_t>(c));
    out += ';';
  });
}

std::string utf8ToCp1252(std::string_view text, char replacement) {
  return encode(text, [replacement](std::string& out, char32_t) { out += replacement; });
}

bool isValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t c = 0;
    std::size_t len = decodeUtf8(bytes, i, c);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string textFromBytes(std::string_view bytes, bool utf8IfValid) {
  if (startsWith(bytes, "\xEF\xBB\xBF")) {
    // Declared UTF-8 by its mark: repair stray bytes rather than reinterpret the whole file.
    std::string_view body = bytes.substr(3);
    // Valid UTF-8 after the mark is returned unchanged, only the mark dropped.
    if (isValidUtf8(body)) return std::string(body);
    std::string out;
    std::size_t i = 0;
    while (i < body.size()) {
      char32_t c = 0;
      std::size_t len = decodeUtf8(body, i, c);
      if (len == 0) {
        appendUtf8(out, 0xFFFD);
        ++i;
      } else {
        // Well-formed characters are copied byte for byte; only malformed bytes become U+FFFD.
        out.append(body.substr(i, len));
        i += len;
      }
    }
    return out;
  }
  if (startsWith(bytes, "\xFF\xFE")) return utf16ToUtf8(bytes.substr(2), false);
  if (startsWith(bytes, "\xFE\xFF")) return utf16ToUtf8(bytes.substr(2), true);
  // Without a mark the bytes are CP1252 unless the caller allows UTF-8 and they validate;
  // ASCII-only text gives the same result either way.
  if (utf8IfValid && isValidUtf8(bytes)) return std::string(bytes);
  return cp1252ToUtf8(bytes);
}

std::string xmlTextFromBytes(std::string_view bytes) {
  bool hasBom = startsWith(bytes, "\xEF\xBB\xBF") || startsWith(bytes, "\xFF\xFE") ||
                startsWith(bytes, "\xFE\xFF");
  bool declaredUtf8 = false;
  // With a mark the declaration is not consulted, since textFromBytes lets the mark decide.
  if (!hasBom) {
    std::size_t b = 0, e = 0;
    std::string_view value;
    if (findDeclEncoding(bytes, b, e, value)) {
      // Only "utf-8" or "utf8" in any letter case counts; any other name, or no declaration, means
      // CP1252.
      declaredUtf8 = equalsIgnoreCase(value, "utf-8") || equalsIgnoreCase(value, "utf8");
    }
  }
  return withoutXmlEncoding(textFromBytes(bytes, declaredUtf8));
}

std::string withoutXmlEncoding(std::string_view text) {
  std::string out(text);
  std::size_t b = 0, e = 0;
  std::string_view value;
  // Blanks replace exactly e - b characters, so the text length and every later offset stay the
  // same.
  if (findDeclEncoding(out, b, e, value)) out.replace(b, e - b, e - b, ' ');
  return out;
}

}  // namespace vdn
