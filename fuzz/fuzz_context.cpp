// Context files of outside-framework components: any bytes as a model description (or, by the
// first byte, as a finished ".ctx" text) give the component text or a ContextFileError.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/osinterface.h"
#include "core/ostracontext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = vdn::makePrivateTempSubfolder("context");
  const bool finished = size > 0 && (data[0] & 1) != 0;
  const std::string file = folder + (finished ? "wheat.CTX" : "wheat.xml");
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  vdn::TOstraContext ctx;
  ctx.setContextFile(file);
  std::string out;
  try {
    ctx.getContextFromFile(out, "/opt/ostra/lib/wheat.so");
    if (finished && out != text) __builtin_trap();  // a finished text comes back as it is
  } catch (const vdn::ContextFileError&) {
  } catch (const std::exception&) {
    __builtin_trap();  // every failure is the context file's own error
  }
  (void)vdn::expandDllName(text);
  return 0;
}
