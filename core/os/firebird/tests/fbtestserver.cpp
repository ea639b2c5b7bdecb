/*
 * Supports the Firebird tests with temporary folders, embedded connection parameters and a private
 * Firebird server process on a free loopback port. Before the first embedded use, FIREBIRD_LOCK
 * and FIREBIRD_TMP are pointed at a private folder, once per process. FbTestServer builds a
 * private root that links the installed plugins and messages and writes firebird.conf for its
 * port. It then has isql create the security database and the test user through the embedded
 * engine, starts the server, and waits until that process itself listens. When a step fails,
 * reason_ keeps the text; stop and the destructor end the process and delete the root.
 */
#include "fbtestserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace vdn::fbtest {

namespace fs = std::filesystem;

namespace {

// Build-time locations, each overridable from the environment.
std::string setting(const char* env, const char* builtIn) {
  // An unset or empty variable falls back to the built-in value.
  const char* v = std::getenv(env);
  return v && *v ? v : builtIn;
}

std::string firebirdRoot() { return setting("VDN_FB_ROOT", VDN_FB_ROOT); }
std::string serverProgram() { return setting("VDN_FB_SERVER", VDN_FB_SERVER); }
std::string isqlProgram() { return setting("VDN_FB_ISQL", VDN_FB_ISQL); }

fs::path makeTempFolder(const char* prefix) {
  // mkdtemp replaces the trailing XXXXXX in place, so the path is first built in a writable
  // string.
  std::string t = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(t.data()))
    throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
  return t;
}

std::string readText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file is created with mode 0600 because the setup script holds the test password. The loop
// goes on after short writes and throws on a failed one.
void writePrivate(const fs::path& p, const std::string& text) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + p.string());
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + p.string());
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Makes an SQL string literal by doubling each single quote, so it's becomes 'it''s'.
std::string sqlQuoted(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'') r += '\'';
    r += c;
  }
  return r + "'";
}

// Binds port 0 on loopback so the kernel picks a free port, reads that port back and closes the
// socket; 0 means none was found. The port is only known free at that moment.
int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// True when anything accepts a TCP connection on the loopback port, whoever owns it.
bool portAccepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// Whether process pid itself listens on 127.0.0.1:port: another program that took the port
// first must not be mistaken for the server (which keeps running when it cannot bind).
bool processListens(pid_t pid, int port) {
  std::vector<std::string> inodes;
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  char local[16];
  // /proc/net/tcp gives the local address in hex followed by the port in four hex digits, so port
  // 3050 gives 0100007F:0BEA; state 0A marks a listening socket.
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::getline(tcp, line);  // the heading
  while (std::getline(tcp, line)) {
    std::istringstream in(line);
    std::string slot, localAddr, remoteAddr, state, queues, timer, retr, uid, timeout, inode;
    in >> slot >> localAddr >> remoteAddr >> state >> queues >> timer >> retr >> uid >> timeout >>
        inode;
    // Each matching listener is kept in the form a descriptor link shows, socket:[inode].
    if (localAddr == local && state == "0A") inodes.push_back("socket:[" + inode + "]");
  }
  if (inodes.empty()) return false;
  std::error_code ec;
  // Only a descriptor of pid that links to one of those sockets proves the listener is the server.
  // An error reading /proc ends the loop, and the answer is false.
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code ec2;
    const std::string target = fs::read_symlink(fd.path(), ec2).string();
    for (const auto& i : inodes)
      if (target == i) return true;
  }
  return false;
}

// The environment of a child: ours, with the Firebird settings replaced.
std::vector<std::string> childEnvironment(const fs::path& root) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("FIREBIRD=", 0) == 0 || v.rfind("FIREBIRD_LOCK=", 0) == 0 ||
        v.rfind("FIREBIRD_TMP=", 0) == 0 || v.rfind("ISC_USER=", 0) == 0 ||
        v.rfind("ISC_PASSWORD=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("FIREBIRD=" + root.string());
  env.push_back("FIREBIRD_LOCK=" + (root / "lock").string());
  env.push_back("FIREBIRD_TMP=" + (root / "tmp").string());
  return env;
}

// Starts a program with its output in logFile; it dies with the test process.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const fs::path& logFile) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // The log is opened for appending, and stdin comes from /dev/null so a child never reads the
  // terminal.
  const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (log < 0 || devnull < 0) {
    if (log >= 0) ::close(log);
    if (devnull >= 0) ::close(devnull);
    return -1;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(devnull, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(log);
  ::close(devnull);
  return pid;
}

bool isExecutable(const std::string& p) { return !p.empty() && ::access(p.c_str(), X_OK) == 0; }

std::once_flag embeddedOnce;
fs::path embeddedLockFolder;

// Registered with atexit, so the lock folder is removed when the process exits.
void removeEmbeddedLockFolder() {
  std::error_code ec;
  if (!embeddedLockFolder.empty()) fs::remove_all(embeddedLockFolder, ec);
}

}  // namespace

// The test user's password, which can be overridden from the environment.
std::string testPassword() { return setting("VDN_FB_TEST_PASSWORD", kDefaultTestPassword); }

void prepareEmbedded() {
  // Runs once per process, before the first embedded database is used, so the embedded engine's
  // lock and temporary files go to one private folder.
  std::call_once(embeddedOnce, [] {
    embeddedLockFolder = makeTempFolder("vdn-fblock-");
    ::setenv("FIREBIRD_LOCK", embeddedLockFolder.c_str(), 1);
    ::setenv("FIREBIRD_TMP", embeddedLockFolder.c_str(), 1);
    std::atexit(removeEmbeddedLockFolder);
  });
}

FbConnectParams embedded(const std::string& path) {
  prepareEmbedded();
  FbConnectParams p;
  p.database = path;
  p.user = "SYSDBA";  // the embedded engine checks no password
  return p;
}

TempFolder::TempFolder() : path_(makeTempFolder("vdn-fbtest-")) {}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// Each missing part of the installation sets reason_ and returns without throwing, leaving the
// server not running.
FbTestServer::FbTestServer() {
  prepareEmbedded();
  const std::string root = firebirdRoot();
  if (root.empty() || !fs::exists(fs::path(root) / "plugins")) {
    reason_ = "Firebird's plugin folder was not found (" + root +
              "); install the Firebird packages or set VDN_FB_ROOT";
    return;
  }
  if (!isExecutable(serverProgram())) {
    reason_ = "the Firebird server program was not found (" + serverProgram() +
              "); install firebird3.0-server or set VDN_FB_SERVER";
    return;
  }
  if (!isExecutable(isqlProgram())) {
    reason_ =
        "isql was not found (" + isqlProgram() + "); install firebird3.0-utils or set VDN_FB_ISQL";
    return;
  }
  // A port picked free can be taken before the server binds it; a few tries cover that.
  for (int attempt = 0; attempt < 3 && !running(); ++attempt) {
    std::string why;
    try {
      if (startOnce(why)) return;
    } catch (const std::exception& e) {
      why = e.what();
    }
    reason_ = why;
    stop();
  }
}

FbTestServer::~FbTestServer() { stop(); }

bool FbTestServer::startOnce(std::string& why) {
  root_ = makeTempFolder("vdn-fbserver-");
  const fs::path fbRoot = firebirdRoot();
  // FIREBIRD points the children at this root, so the installed plugins, character sets, UDF
  // folder and messages are linked into it; items that do not exist are skipped.
  for (const char* item : {"plugins", "intl", "UDF", "firebird.msg", "plugins.conf"}) {
    std::error_code ec;
    if (fs::exists(fbRoot / item)) fs::create_symlink(fbRoot / item, root_ / item, ec);
  }
  for (const char* dir : {"lock", "tmp", "data"}) fs::create_directory(root_ / dir);

  port_ = freePort();
  if (port_ == 0) {
    why = "no free port on 127.0.0.1";
    return false;
  }
  const fs::path security = root_ / "security3.fdb";
  writePrivate(root_ / "firebird.conf",
               "RemoteServicePort = " + std::to_string(port_) +
                   "\nRemoteBindAddress = 127.0.0.1\n"
                   "SecurityDatabase = " +
                   security.string() +
                   "\nAuthServer = Srp\nUserManager = Srp\nWireCrypt = Enabled\n"
                   "ServerMode = Super\nDatabaseAccess = Full\nUdfAccess = None\n");
  // The security database and the user, made by the embedded engine under the private root.
  writePrivate(root_ / "setup.sql", "CREATE DATABASE " + sqlQuoted(security.string()) +
                                        ";\n"
                                        "CREATE USER " +
                                        kTestUser + " PASSWORD " + sqlQuoted(testPassword()) +
                                        " USING PLUGIN Srp;\n"
                                        "COMMIT;\n"
                                        "GRANT CREATE DATABASE TO USER " +
                                        kTestUser +
                                        ";\n"
                                        "COMMIT;\n");
  const auto env = childEnvironment(root_);
  const pid_t isql =
      spawn({isqlProgram(), "-q", "-b", "-user", "SYSDBA", "-i", (root_ / "setup.sql").string()},
            env, root_ / "setup.log");
  int status = 0;
  // A failure to start isql, to wait for it, or a nonzero exit each report the setup log.
  if (isql < 0 || ::waitpid(isql, &status, 0) != isql || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    why = "creating the server's security database failed: " + readText(root_ / "setup.log");
    return false;
  }
  // The script holds the password, so it is removed once it has run.
  fs::remove(root_ / "setup.sql");

  pid_ = spawn({serverProgram()}, env, root_ / "server.log");
  if (pid_ < 0) {
    why = "cannot start " + serverProgram();
    return false;
  }
  host_ = "127.0.0.1/" + std::to_string(port_);
  // Polls every 50 ms for up to 20 seconds, stopping early when the server exits or is seen
  // listening.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int foreignChecks = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      why = "the Firebird server ended at start: " + readText(root_ / "server.log") +
            readText(root_ / "firebird.log");
      return false;
    }
    if (processListens(pid_, port_)) return true;
    // Someone else answers on the port: this try is lost, the next picks another port.
    if (portAccepts(port_) && ++foreignChecks > 40) {
      why = "port " + std::to_string(port_) + " was taken by another program";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why = "the Firebird server did not listen on port " + std::to_string(port_);
  return false;
}

// Polls every 20 ms for the server to exit. Past the limit it is killed and reaped, and either way
// pid_ ends as -1.
void FbTestServer::wait(int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

// Sends SIGTERM and allows ten seconds before the kill, then removes the root. A second call finds
// pid_ at -1 and root_ empty and does nothing more.
void FbTestServer::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    wait(10);
  }
  if (!root_.empty()) {
    std::error_code ec;
    fs::remove_all(root_, ec);
    root_.clear();
  }
}

// Ends the server at once with SIGKILL but keeps the root, so the database files remain on disk.
void FbTestServer::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  wait(10);
}

std::string FbTestServer::databasePath(const std::string& name) const {
  return (root_ / "data" / name).string();
}

std::string FbTestServer::remoteName(const std::string& name) const {
  return host_ + ":" + databasePath(name);
}

FbConnectParams FbTestServer::connect(const std::string& name) const {
  FbConnectParams p;
  p.database = remoteName(name);
  p.user = kTestUser;
  p.password = testPassword();
  return p;
}

}  // namespace vdn::fbtest
