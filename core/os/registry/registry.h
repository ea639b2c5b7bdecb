// File-backed key tree in place of the Windows registry of the current user.
//
// Keys form a tree below one root (HKEY_CURRENT_USER); each key holds named values
// (text, 32-bit integer or bytes) and subkeys. Key and value names compare without
// regard to ASCII case and keep the case they were created with. Subkeys enumerate
// in name order, values in creation order, as on Windows.
//
// The tree lives in one XML file per user. Every change is written to a temporary
// file in the same folder and renamed over the store, under an exclusive flock on
// "<store>.lock", so two processes never lose each other's changes and a crash
// never leaves a half-written store. Reads reload the file only when it changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdn {

class TRegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

namespace regstore {
class TStore;
}

class TRegistry {
 public:
  // The current user's store (see defaultStoreFile).
  TRegistry();
  // A store in the given file; its folder is created when missing.
  explicit TRegistry(std::string storeFile);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // $VERDANE_REGISTRY_FILE, else $XDG_CONFIG_HOME (or ~/.config) + "/verdane/registry.xml".
  static std::string defaultStoreFile();
  const std::string& storeFile() const;

  // Key paths use "\" between names. A path beginning with "\" starts at the root,
  // any other is relative to the current key. Returns false when the key is missing
  // (and canCreate is false) or the path is not a valid key path.
  bool openKey(const std::string& key, bool canCreate);
  bool openKeyReadOnly(const std::string& key);
  void closeKey();
  // Path of the current key from the root, without leading "\"; empty at the root.
  const std::string& currentPath() const;

  bool keyExists(const std::string& key);
  bool valueExists(const std::string& name);
  bool hasSubKeys();
  std::vector<std::string> getKeyNames();
  std::vector<std::string> getValueNames();
  TRegDataType getDataType(const std::string& name);

  // A missing text value reads as empty text; a missing or non-integer value read
  // as an integer raises "Invalid data type for '<name>'".
  std::string readString(const std::string& name);
  int32_t readInteger(const std::string& name);
  std::vector<uint8_t> readBinaryData(const std::string& name);
  // Booleans are integers (non-zero is true); floats are 8 bytes of a little-endian double.
  bool readBool(const std::string& name);
  double readFloat(const std::string& name);

  // Writing to a read-only or vanished key raises "Failed to set data for '<name>'".
  void writeString(const std::string& name, const std::string& value);
  void writeInteger(const std::string& name, int32_t value);
  void writeBinaryData(const std::string& name, const std::vector<uint8_t>& value);
  void writeBool(const std::string& name, bool value);
  void writeFloat(const std::string& name, double value);

  bool deleteValue(const std::string& name);
  // Deletes the key with its whole subtree; false when it does not exist.
  bool deleteKey(const std::string& key);
  // Copies the key with its subtree to newName (a key already there is replaced) and,
  // with deleteOld, deletes the old key. Both names follow the key-path rules above.
  void moveKey(const std::string& oldName, const std::string& newName, bool deleteOld);

  // Several changes as one write: the lock is held from beginUpdate to the outermost
  // endUpdate, which writes the store once. cancelUpdate drops the pending changes.
  void beginUpdate();
  void endUpdate();
  void cancelUpdate();

  // Test hook: called after the temporary file is complete and before it is renamed.
  static void setBeforeRenameHook(std::function<void()> hook);

 private:
  std::unique_ptr<regstore::TStore> FStore;
  std::string FCurrentPath;
  bool FReadOnly = false;
};

// Runs a group of changes as one write; drops them if the scope is left by an
// exception before commit().
class TRegUpdate {
 public:
  explicit TRegUpdate(TRegistry& reg) : FReg(reg) { FReg.beginUpdate(); }
  ~TRegUpdate() {
    if (!FDone) FReg.cancelUpdate();
  }
  TRegUpdate(const TRegUpdate&) = delete;
  TRegUpdate& operator=(const TRegUpdate&) = delete;
  void commit() {
    FDone = true;
    FReg.endUpdate();
  }

 private:
  TRegistry& FReg;
  bool FDone = false;
};

}  // namespace vdn
