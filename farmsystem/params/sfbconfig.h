// The farm-system objects' window on the configuration: numbered default attributes with their
// limits per enterprise class, named settings, default soil textures and default folders, all
// through one provider that the program installs. Also the program's export through which
// another module of the process replaces a global parameter tree with a file.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/stddate.h"
#include "farmsystem/params/pedotran.h"
#include "core/os/registry/inifile.h"

namespace vdn {

class TConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TAttributeInfo {
  float fMin = 0.0f;
  float fMax = 0.0f;
};

class TConfigProvider {
 public:
  virtual ~TConfigProvider() = default;
  virtual std::string settingText(const std::string& name) = 0;
  // False when the attribute is missing or invalid.
  virtual bool attribute(int enterpriseClass, int attrID, TAttributeInfo& info, float& value) = 0;
  virtual int textureCount() = 0;
  // Class index (from 0) for layer 1 (topsoil) or 2 (subsoil).
  virtual void textureEntry(int index, int layer, std::string& name, float& clay, float& sand,
                            float& bulkDensity, float& ksat, float& alpha) = 0;
  // The folders' settings file.
  virtual std::string readFolderSetting(const std::string& section, const std::string& key,
                                        const std::string& def) = 0;
  virtual std::string defaultProjectPath() = 0;
  // The all-users application-data folder.
  virtual std::string commonDataDir() = 0;
};

// The provider of the configuration file shipped beside the programs ("sownfield.ini"); a copy
// of it in the user's config folder is read in its place.
class TFileConfigProvider : public TConfigProvider {
 public:
  // The shipped file and the user's copy; the user's copy wins when it exists.
  TFileConfigProvider(const std::string& shippedFile, const std::string& userFile);
  // The shipped file in the program folder and the copy in $XDG_CONFIG_HOME/verdane.
  TFileConfigProvider();

  static std::string shippedConfigFile();
  static std::string userConfigFile();
  const std::string& fileName() const { return FIni.fileName(); }

  std::string settingText(const std::string& name) override;
  bool attribute(int enterpriseClass, int attrID, TAttributeInfo& info, float& value) override;
  int textureCount() override;
  void textureEntry(int index, int layer, std::string& name, float& clay, float& sand,
                    float& bulkDensity, float& ksat, float& alpha) override;
  std::string readFolderSetting(const std::string& section, const std::string& key,
                                const std::string& def) override;
  std::string defaultProjectPath() override;
  std::string commonDataDir() override;

 private:
  TIniFile FIni;
  std::vector<std::string> FTextures;
};

// The installed provider; nullptr until the program installs one.
TConfigProvider* configProvider();
// Installs a provider and returns the one it replaces.
std::unique_ptr<TConfigProvider> installConfigProvider(std::unique_ptr<TConfigProvider> provider);

// Each raises "no configuration provider installed" when there is none.
std::string sConfigText(const std::string& name);
bool bConfigFlag(const std::string& name);
float fConfigAttr(int enterpriseClass, int attrID);
int iConfigAttr(int enterpriseClass, int attrID);
bool bConfigAttr(int enterpriseClass, int attrID);
// n > 0 days after 31 December without a year; 0 otherwise.
TPackedDate iConfigAttrDate(int enterpriseClass, int attrID);
bool bTryConfigAttr(int enterpriseClass, int attrID, TAttributeInfo& info);
void loadDefaultTextures(TDefaultTexDataArray& table);

std::string sDefaultProjectPath();
std::string sDefaultLocalitySet();
std::string sDefaultWeatherDir();
std::string sCustomWeatherDir();

// Where the export's failures go: one line on standard output unless the program sets another.
void setParamMessageSink(std::function<void(const std::string&)> sink);

// kind 1 supplement table, 2 pasture tree, 3 ruminant tree; an empty locale means the
// "locale" setting. The file is read into a fresh tree that replaces the global one only when
// it has been read completely.
void overrideParamFileFor(int kind, const std::string& path, bool bModify, std::string locale);

}  // namespace vdn

// The export: nothing happens unless 1 <= kind <= 3 and path is a text that is not empty. The
// global set is replaced from the file; a failure goes to the message sink and leaves it as it
// was. Nothing is ever thrown across this call.
extern "C" __attribute__((visibility("default"))) void overrrideParamFile(int kind,
                                                                          const char* path,
                                                                          const char* locale);
