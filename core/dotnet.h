// .NET components and the .NET engine. The .NET runtime does not exist on this platform: the
// layer recognises .NET assemblies so that a document asking for one gets a clear refusal, and
// every attempt to host an object fails with that refusal.
#pragma once

#include <stdexcept>
#include <string>

namespace vdn {

// The refusal carried by every failure of this layer.
class DotNetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "The .NET runtime is not available on this system: <what> cannot be used"
std::string dotNetUnavailableText(const std::string& what);

// True when the file is a .NET assembly: a PE image with a CLR header and no exported functions.
// A file that cannot be read, or is not a PE image, is not one. Every offset is checked against
// the file size before it is followed.
bool isDotNetAssembly(const std::string& path);

// Always false here: no runtime host can be started.
bool startDotNetRuntime();

// Creating an object of a .NET class. No object can be created: with raise set the refusal is
// raised as DotNetError naming the assembly and class, otherwise false is returned.
bool createDotNetObject(const std::string& assemblyPath, const std::string& typeName,
                        const std::string& domainName, bool raise);

// Unloading a domain: nothing is ever cached, so nothing happens; false always.
bool unloadDotNetDomain(const std::string& domainName);

}  // namespace vdn
