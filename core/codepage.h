// Windows code page 1252 (what 8-bit files written on Windows hold) to and from UTF-8, and the
// decoding of stored text files whatever their byte form.
#pragma once

#include <string>
#include <string_view>

namespace vdn {

// Appends the UTF-8 bytes of one character.
void appendUtf8(std::string& out, char32_t c);

// Each byte to its UTF-8 character (the five unassigned bytes 81 8D 8F 90 9D map to U+0081..
// as Windows does, so every byte string decodes and encodes back unchanged).
std::string cp1252ToUtf8(std::string_view bytes);

// Each character to its CP1252 byte; a character CP1252 cannot hold becomes "&#N;" (N decimal),
// which is what an XML writer needs. A byte that is not part of valid UTF-8 becomes "&#65533;".
std::string utf8ToCp1252Xml(std::string_view text);
// The same for plain text files: a character CP1252 cannot hold becomes `replacement`.
std::string utf8ToCp1252(std::string_view text, char replacement = '?');

// The CP1252 byte of one code point; -1 when the code page has none.
int cp1252ByteOf(char32_t codePoint);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Stored text to UTF-8: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) decides and is dropped;
// without one the bytes are taken as UTF-8 when utf8IfValid and they are valid UTF-8, else
// decoded as CP1252. Unpaired UTF-16 surrogates and an odd last byte become U+FFFD.
std::string textFromBytes(std::string_view bytes, bool utf8IfValid);

// An XML file's bytes to UTF-8 text for the XML parser: a byte-order mark decides; without one
// the bytes are UTF-8 only when the declaration names UTF-8 and they are valid UTF-8, otherwise
// CP1252 (what the 8-bit writers of the system produced, whatever their declaration said).
// The declaration's encoding is blanked out (same length, so offsets stay) because the text is
// UTF-8 now.
std::string xmlTextFromBytes(std::string_view bytes);

// An XML text that is UTF-8 already (held in memory) with its declaration's encoding blanked
// out the same way, so that a parser honouring declarations does not decode it a second time.
std::string withoutXmlEncoding(std::string_view text);

}  // namespace vdn
