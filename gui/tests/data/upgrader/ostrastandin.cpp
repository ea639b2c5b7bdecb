// Stands in for an installed build of an Ostra library (the soil-water or the crop library) in
// the upgrader's tests. Like an Ostra library it describes itself from its context: the class
// is the one the context's component gives (VDN_STANDIN_CLASS without a context), so one
// library serves wheat and barley alike; and it has no init-script exports, so the design
// program takes its init data from the context file. In a run it offers the readable
// property "build", VDN_STANDIN_BUILD, so that a run shows which build it ran on.
#include "framework/cwinstance.h"
#include "framework/dxlexports.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#define VDN_STR2(x) #x
#define VDN_STR(x) VDN_STR2(x)

// The framework's own description exports, compiled under these names for the stand-ins.
extern "C" void vdnFrameworkDescriptionLength(void* context, int32_t* length);
extern "C" void vdnFrameworkDescription(void* context, char* buffer);

namespace vdn {
namespace {

const char* const kClass = VDN_STANDIN_CLASS;

class TOstraStandIn : public TCropwellInstance {
 public:
  enum : int { P_BUILD = 20 };  // past the standard properties
  explicit TOstraStandIn(void* pWrap)
      : TCropwellInstance(pWrap, kClass, "8." VDN_STR(VDN_STANDIN_BUILD), "Halvo Test") {
    addProperty("build", P_BUILD, true, false, false, "-", false, "integer4",
                "The installed build this library is", "");
  }

  void readProperty(int propertyID, uint32_t requestor, TPropertyInfo& info) override {
    if (propertyID == P_BUILD) {
      info.setValue(static_cast<std::int64_t>(VDN_STANDIN_BUILD));
      return;
    }
    TCropwellInstance::readProperty(propertyID, requestor, info);
  }
};

// The class attribute of the context's component element; empty when there is none.
std::string contextClass(const char* context) {
  if (!context) return {};
  const char* at = std::strstr(context, " class=\"");
  if (!at) return {};
  at += std::strlen(" class=\"");
  const char* end = std::strchr(at, '"');
  return end ? std::string(at, end) : std::string();
}

std::string describe(void* context) {
  int32_t length = 0;
  vdnFrameworkDescriptionLength(context, &length);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  vdnFrameworkDescription(context, text.data());
  text.resize(static_cast<std::size_t>(length));
  const std::string cls = contextClass(static_cast<const char*>(context));
  const std::string own = std::string("<class>") + kClass + "</class>";
  if (const std::size_t at = text.find(own); !cls.empty() && at != std::string::npos)
    text.replace(at, own.size(), "<class>" + cls + "</class>");
  return text;
}

}  // namespace

std::unique_ptr<TCropwellInstance> createComponentInstance(void* pWrapper) {
  return std::make_unique<TOstraStandIn>(pWrapper);
}

}  // namespace vdn

VDN_EXPORT void getDescriptionLength(void* context, int32_t* length) {
  if (!length) return;
  const std::string d = vdn::describe(context);
  *length = d.size() > INT32_MAX ? 0 : static_cast<int32_t>(d.size());
}

VDN_EXPORT void getDescription(void* context, char* szBuffer) {
  if (!szBuffer) return;
  const std::string d = vdn::describe(context);
  std::memcpy(szBuffer, d.data(), d.size());
  szBuffer[d.size()] = '\0';
}
