// Another module of the process, as a component library is: it finds the program's export by
// name at run time and calls it.
#include <dlfcn.h>

using TOverrideFn = void (*)(int, const char*, const char*);

extern "C" __attribute__((visibility("default"))) int callOverride(int kind, const char* path,
                                                                   const char* locale) {
  auto fn = reinterpret_cast<TOverrideFn>(::dlsym(RTLD_DEFAULT, "overrrideParamFile"));
  if (!fn) return 0;
  fn(kind, path, locale);
  return 1;
}
