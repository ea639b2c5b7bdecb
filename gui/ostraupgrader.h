// Upgrades the Ostra soil-water, soil-nitrogen and crop components of a saved simulation file
// to other installed builds of the same libraries: each component is rebuilt from the new
// library with its listed init values carried over, the binaries list follows, and the file is
// rewritten after a backup is kept. The file changes only as a whole: it is written to a
// temporary file that then replaces it, so a failure leaves it as it was.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdn {

class TModelRegistry;

class OstraUpgradeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the upgrader needs of a library: what its proxy says of itself, and the "initdata"
// element its SDML holds.
struct TUpgradeLibrary {
  std::string executable;
  std::string compClass;
  std::string version;
  std::string author;
  std::string initData;
};

class TOstraUpgrader {
 public:
  // The library in use and the candidates; true and the choice set on OK.
  using TChooser = std::function<bool(
      const std::string& inUse, const std::vector<std::string>& choices, std::string& chosen)>;
  // Progress: a message and a share done; percent < 0 closes the window.
  using TProgress = std::function<void(const std::string& message, int percent)>;
  using TDescribeLibrary =
      std::function<TUpgradeLibrary(const std::string& library, const std::string& context)>;

  // The installed libraries of the product key; storeFile empty: the user's store.
  explicit TOstraUpgrader(const std::string& storeFile = "");
  ~TOstraUpgrader();

  void setChooser(TChooser f) { FChooser = std::move(f); }
  void setProgress(TProgress f) { FProgress = std::move(f); }
  // Loads a library through the component proxy unless set.
  void setDescribeLibrary(TDescribeLibrary f) { FDescribe = std::move(f); }

  // True when at least one component was upgraded and the file rewritten.
  bool UpgradeComps(const std::string& fileName);
  // folder + name + "_backup" + extension; an existing backup is never replaced: the first of
  // "_backup2", "_backup3", ... that is free.
  static std::string CalcBackupFilename(const std::string& fileName);

  // The proxy's view of a library (loads it; OstraUpgradeError when it cannot be loaded).
  static TUpgradeLibrary describeWithProxy(const std::string& library, const std::string& context);

  // Init values one kind of component carries over.
  struct TKind;

 private:
  bool upgradeKind(void* document, const TKind& kind, const std::string& className);
  std::unique_ptr<TModelRegistry> FModelRegistry;
  TChooser FChooser;
  TProgress FProgress;
  TDescribeLibrary FDescribe;
};

}  // namespace vdn
