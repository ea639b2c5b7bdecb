// INI files: "[section]" lines, "key=value" lines, ";" comment lines.
// Section and key names compare without regard to ASCII case, as on Windows; the
// first of two equal sections or keys wins. Names and values are trimmed, and a
// value enclosed in double quotes loses them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdn {

class TIniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TIniFile {
 public:
  // A missing file reads as an empty one; a file that exists but cannot be read
  // (or is unreasonably large) raises TIniFileError naming it.
  explicit TIniFile(std::string fileName);

  const std::string& fileName() const { return FFileName; }
  bool sectionExists(const std::string& section) const;
  bool valueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> readSections() const;
  std::vector<std::string> readSection(const std::string& section) const;

  std::string readString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // Decimal, or hexadecimal after "$" or "0x"; anything else (or out of range) gives def.
  int32_t readInteger(const std::string& section, const std::string& key, int32_t def) const;
  // An integer, non-zero meaning true; anything else gives def.
  bool readBool(const std::string& section, const std::string& key, bool def) const;

  // Reads see what another program wrote since (the file is read again when it changed).
  // Each write re-reads the file under a lock, changes the entry and saves the whole file
  // through a new file beside it that then replaces it, so another program's keys are kept
  // and a failed write leaves the old file whole. A name or value that the
  // file cannot hold (a line break; "=" or a leading "[" or ";" in a key) is refused. Comments
  // are not kept. Raises TIniFileError naming the file.
  void writeString(const std::string& section, const std::string& key, const std::string& value);
  void writeInteger(const std::string& section, const std::string& key, int32_t value);
  // "1" or "0".
  void writeBool(const std::string& section, const std::string& key, bool value);
  void eraseSection(const std::string& section);
  void deleteKey(const std::string& section, const std::string& key);

 private:
  struct TEntry {
    std::string key, value;
  };
  struct TSection {
    std::string name;
    std::vector<TEntry> entries;
  };
  // What identifies one state of the file on disk.
  struct TStamp {
    bool exists = false;
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0, sec = 0, nsec = 0;
    bool operator==(const TStamp&) const = default;
  };
  static TStamp stampOf(const std::string& file);
  void load() const;
  void refresh() const;
  const TSection* findSection(const std::string& name) const;
  const TEntry* findEntry(const std::string& section, const std::string& key) const;
  void save();

  std::string FFileName;
  // The file as last read, read again when its stamp changes.
  mutable std::vector<TSection> FSections;
  mutable TStamp FStamp;
};

}  // namespace vdn
