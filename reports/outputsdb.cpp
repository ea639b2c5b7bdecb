#include "reports/outputsdb.h"

#include <strings.h>
#include <sys/stat.h>

#include "accessdb.h"
#include "fbdatabase.h"
#include "weatherdb.h"

namespace vdn {

namespace {

bool firebirdHasOutputsTables(const std::string& path) {
  try {
    FbConnectParams p;
    p.database = path;
    auto db = FbAttachment::attach(p, 1);
    FbTransaction tr(*db, FbTransactionOptions::readCommittedNoWait());
    FbStatement q(*db, tr,
                  "SELECT count(*) FROM rdb$relations WHERE COALESCE(rdb$system_flag, 0) = 0 "
                  "AND trim(rdb$relation_name) IN ('SIMULATION', 'SIMRUN', 'ATTRIBUTE', "
                  "'ATTRVALUES')");
    q.execute();
    const bool ok = q.fetch() && q.getInt(0) == 4;
    q.closeCursor();
    tr.commit();
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool isRemoteHost(const std::string& host) {
  return !host.empty() && strcasecmp(host.c_str(), "localhost") != 0;
}

bool isOutputsDatabase(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (classifyOutputsFile(path) == OutputsFileState::OutputsDatabase) return true;
  return isWeatherDatabase(path) && firebirdHasOutputsTables(path);
}

std::string outputsDatabaseKind(const std::string& path, const std::string& host) {
  if (isRemoteHost(host)) return kKindInterbase;
  return isWeatherDatabase(path) ? kKindInterbase : kKindAccess;
}

}  // namespace vdn
