// Passwords of outputs databases, kept out of the documents. A document stores the mask
// "********" in an output component's "password"; the real password is in a per-user file
// (mode 0600) keyed by host and database, and reaches only the copy of the document that a run
// hands to the engine. No window toolkit; nothing here writes a password to a message or log.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vdn {

class TDXLComponent;
class TDXLSimulation;

// What the document holds in place of a password.
inline constexpr const char* kPasswordMask = "********";

class TCredentialStore {
 public:
  // The store in `file`; nothing is read until asked.
  explicit TCredentialStore(std::string file);
  // The per-user store: the user's settings folder + "/verdane/credentials".
  static TCredentialStore forUser();

  const std::string& file() const { return FFile; }
  // The stored password of the database on host ("" and "localhost" are the same host, in
  // any case); nothing when none is stored or the file cannot be read.
  std::optional<std::string> find(const std::string& host, const std::string& database) const;
  // Keeps (or replaces) the password; the file is rewritten whole with mode 0600, in a folder
  // made with mode 0700 when missing. False when it cannot be written.
  bool store(const std::string& host, const std::string& database, const std::string& password);
  bool forget(const std::string& host, const std::string& database);

 private:
  std::string FFile;
};

// The password a new output component starts with and a run falls back on: the program
// settings' default database password, given by the program at start-up.
void setProgramDatabasePassword(const std::string& password);
std::string programDatabasePassword();

// The password for a run: the stored one, else the default.
std::string runPassword(const TCredentialStore& store, const std::string& host,
                        const std::string& database);

// Puts the real password into every "Interbase" output component of a run's copy whose
// "password" is the mask; the count of components filled. With nothing stored and no default
// the mask stays, and the output component uses its own setting.
int fillRunPasswords(TDXLSimulation& runCopy, const TCredentialStore& store,
                     std::vector<TDXLComponent*>* filled = nullptr);

// The same on a document for the length of one step that copies it (an analysis builds its
// runs from the document itself): the masks come back when the object goes.
class TRunPasswords {
 public:
  TRunPasswords(TDXLSimulation& doc, const TCredentialStore& store);
  ~TRunPasswords();
  TRunPasswords(const TRunPasswords&) = delete;
  TRunPasswords& operator=(const TRunPasswords&) = delete;

 private:
  std::vector<TDXLComponent*> FFilled;
};

}  // namespace vdn
