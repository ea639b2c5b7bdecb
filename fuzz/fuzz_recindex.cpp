// Record stores as found on disk: an index text and a data file of any bytes. Opening, walking
// and looking up must either work within the data or raise an error; a locality set over the
// same store reads each locality it lists.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/osinterface.h"
#include "locality.h"
#include "localityset.h"
#include "recordfile.h"

namespace {

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) __builtin_trap();  // the fuzzer's own folder must be writable
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) __builtin_trap();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = vdn::makePrivateTempSubfolder("recindex") + "store";
  // The first byte says how much of the rest is the index text; the remainder is the data.
  const size_t split = size == 0 ? 0 : std::min<size_t>(size - 1, data[0] * 4u);
  const uint8_t* rest = size == 0 ? data : data + 1;
  const size_t restSize = size == 0 ? 0 : size - 1;
  writeFile(base + ".dx", rest, split);
  writeFile(base + ".set", rest + split, restSize - split);
  try {
    vdn::TOODB db = vdn::TOODB::DBOpen(base);
    if (db.CanOpenIndex()) {
      const auto count = static_cast<int32_t>(db.IndexLines().size());
      int steps = 0;
      for (int32_t i = db.DBGetFirst(); i >= 0 && steps < 10000; i = db.DBGetNext(), ++steps) {
        if (i >= count) __builtin_trap();  // an entry the index does not have
        (void)db.DBLookupAtIdx(i);
      }
      int32_t which = 0;
      (void)db.DBLookup("Farm", which);
      (void)db.DBPctWaste();
    }
  } catch (const std::exception&) {
  }
  try {
    vdn::TLocalitySet set(base + ".set", 20);
    const int n = std::min(set.Count(1), 50);
    for (int i = 1; i <= n; ++i) {
      std::unique_ptr<vdn::TWeatherLocality> loc;
      try {
        set.getLocality(i, loc, 1);
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
