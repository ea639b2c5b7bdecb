#include "framework/messages.h"

#include "core/dynlib.h"
#include "core/osinterface.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vdn {

void TMsgBuffer::grow(std::size_t n) {
  FBuffer.clear();
  FBuffer.shrink_to_fit();
  FBuffer.resize((n / 16 + 1) * 16);
}

TWrapperLink::TWrapperLink() = default;
TWrapperLink::~TWrapperLink() = default;

bool TWrapperLink::load(const std::string& path) {
  FPass = nullptr;
  FBuild = nullptr;
  FSend = nullptr;
  FChild = nullptr;
  FEnding = nullptr;
  FRequest = nullptr;
  FUnheard = nullptr;
  FRequests = nullptr;
  FPublish = nullptr;
  FPublishSeveral = nullptr;
  FEachStep = nullptr;
  FLib.reset();
  std::unique_ptr<DynLib> lib;
  try {
    lib = std::make_unique<DynLib>(path);
  } catch (const std::exception&) {
    return false;
  }
  auto bind = [&](const char* name) {
    void* fn = lib->findSymbol(name, true);
    if (!fn) throw std::runtime_error(std::string("Cannot load the ") + name + "() function.");
    return fn;
  };
  auto pass = reinterpret_cast<TWrapperCallback>(bind(VDN_WRAPPER_FN_MESSAGE));
  auto build = reinterpret_cast<TWrapperBuildMsg>(bind(VDN_WRAPPER_FN_BUILD));
  auto send = reinterpret_cast<TWrapperSendMsg>(bind(VDN_WRAPPER_FN_SEND));
  auto child = reinterpret_cast<TGetChildComp>(bind(VDN_WRAPPER_FN_CHILD));
  FLib = std::move(lib);
  FPass = pass;
  FBuild = build;
  FSend = send;
  FChild = child;
  FEnding = reinterpret_cast<TRunEnding>(FLib->findSymbol(VDN_WRAPPER_FN_ENDING, true));
  FRequest = reinterpret_cast<TRequestValue>(FLib->findSymbol(VDN_WRAPPER_FN_REQUEST, true));
  FUnheard = reinterpret_cast<TPublishUnheard>(FLib->findSymbol(VDN_WRAPPER_FN_UNHEARD, true));
  FPublish = reinterpret_cast<TPublishTyped>(FLib->findSymbol(VDN_WRAPPER_FN_PUBLISH, true));
  // Without the single publication the batch has no way back for what it leaves.
  if (FPublish)
    FPublishSeveral =
        reinterpret_cast<TPublishSeveral>(FLib->findSymbol(VDN_WRAPPER_FN_PUBLISHES, true));
  // The step's publications handed over are those the batch would make.
  if (FPublishSeveral)
    FEachStep =
        reinterpret_cast<TPublishEachStep>(FLib->findSymbol(VDN_WRAPPER_FN_EACH_STEP, true));
  // Without the single request the batch has no way back for what it leaves.
  if (FRequest)
    FRequests =
        reinterpret_cast<TRequestValues>(FLib->findSymbol(VDN_WRAPPER_FN_REQUESTS, true));
  return true;
}

void TWrapperLink::dropped(int32_t kind) const {
  std::printf("%s: no wrapper library; message of kind %d not sent\n", FOwner.c_str(),
              static_cast<int>(kind));
  std::fflush(stdout);
}

namespace {
// The wrapper reads texts up to their NUL: a text not known to end in one is copied, on the
// stack when short (most are names). A text that ends in one, as nearly all do, costs a pointer.
class CText {
 public:
  explicit CText(const TMsgText& t) : FText(t.terminated()) {
    if (!FText) copy(t.view());
  }
  CText(const CText&) = delete;
  CText& operator=(const CText&) = delete;
  const char* c_str() const { return FText; }

 private:
  void copy(std::string_view v) {
    if (v.size() < sizeof FSmall) {
      std::memcpy(FSmall, v.data(), v.size());
      FSmall[v.size()] = '\0';
      FText = FSmall;
    } else {
      FLarge = std::make_unique<char[]>(v.size() + 1);
      std::memcpy(FLarge.get(), v.data(), v.size());
      FLarge[v.size()] = '\0';
      FText = FLarge.get();
    }
  }

  const char* FText;
  std::unique_ptr<char[]> FLarge;
  char FSmall[256];
};
}  // namespace

void TWrapperLink::passCopying(const TMsgParams& m) {
  if (!FPass) {
    dropped(m.kind);
    return;
  }
  CText t1(m.text1), t2(m.text2);
  FPass(FWrapperID, m.kind, m.destComp, m.param1, m.param2, m.param3, t1.c_str(), t2.c_str(),
        m.value, m.valueSize, m.toAck);
}

uint32_t TWrapperLink::buildCopying(const TMsgParams& m, void*& msg) {
  msg = nullptr;
  if (!FBuild) {
    dropped(m.kind);
    return 0;
  }
  CText t1(m.text1), t2(m.text2);
  return FBuild(FWrapperID, m.kind, m.destComp, m.param1, m.param2, m.param3, t1.c_str(),
                t2.c_str(), m.value, m.valueSize, m.toAck, &msg);
}

uint32_t TWrapperLink::childComp(int index, std::string& name) {
  name.clear();
  if (!FChild) return 0;
  char buf[1025] = {};
  uint32_t id = FChild(FWrapperID, index, buf, sizeof buf);
  buf[sizeof buf - 1] = '\0';
  if (id != 0) name = buf;
  return id;
}

namespace {
// An address inside whichever module this code was linked into.
const int moduleMarker = 0;
}  // namespace

std::string wrapperLibraryPath() {
  const std::string folder = TOSInterface::findPathTo(&moduleMarker, VDN_WRAPPER_LIBRARY);
  return folder + "/" + VDN_WRAPPER_LIBRARY;
}

}  // namespace vdn
