// Test support for Firebird databases: a private lock folder for the embedded engine, temporary
// folders, and a private Firebird server on 127.0.0.1 with its own configuration, security
// database and test user, started and stopped by the tests themselves.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fbdatabase.h"

namespace vdn::fbtest {

// The user the test server knows; its password comes from VDN_FB_TEST_PASSWORD, else this.
inline constexpr const char* kTestUser = "VDNTEST";
inline constexpr const char* kDefaultTestPassword = "vdn-test-9q2x";
std::string testPassword();

// Call before the process's first Firebird call: the embedded engine then keeps its lock files
// in a private folder instead of the machine's shared one. Safe to call more than once.
void prepareEmbedded();

// Connection parameters for a database file opened by the embedded engine.
FbConnectParams embedded(const std::string& path);

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

class FbTestServer {
 public:
  // Starts a server on a free port; when that is impossible, running() is false and reason()
  // says why (tests then skip with that reason).
  FbTestServer();
  // Stops the server and removes its folder.
  ~FbTestServer();
  FbTestServer(const FbTestServer&) = delete;
  FbTestServer& operator=(const FbTestServer&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& reason() const { return reason_; }
  int port() const { return port_; }
  const std::string& host() const { return host_; }  // "127.0.0.1/port"
  // A database path in the server's data folder, as the server sees it.
  std::string databasePath(const std::string& name) const;
  // "127.0.0.1/port:path" of a database in the data folder.
  std::string remoteName(const std::string& name) const;
  FbConnectParams connect(const std::string& name) const;
  std::string password() const { return testPassword(); }

  // Orderly stop: SIGTERM, then SIGKILL when it does not end within a few seconds.
  void stop();
  // Ends the server at once, as a crash would.
  void kill();

 private:
  bool startOnce(std::string& why);
  void wait(int seconds);

  std::filesystem::path root_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string host_;
  std::string reason_;
};

}  // namespace vdn::fbtest

// Skips the current test when the server could not be started.
#define VDN_REQUIRE_FB_SERVER(server)                                               \
  do {                                                                              \
    if (!(server) || !(server)->running())                                          \
      GTEST_SKIP() << "no Firebird test server: "                                   \
                   << ((server) ? (server)->reason() : std::string("not started")); \
  } while (0)
