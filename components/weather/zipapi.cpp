/*
 * Resolves libzip's functions at run time instead of linking them. load opens the shared library
 * and fills a ZipApi table by looking up each function by name. zipApi keeps the result in a
 * function-local static, so the work and any failure happen once per process. A LoadedZip whose
 * library handle is empty marks a failed load, with the reason kept in why.
 */
#include "zipapi.h"

#include <dlfcn.h>

#include <memory>

#ifndef VDN_LIBZIP_SONAME
#define VDN_LIBZIP_SONAME "libzip.so.4"
#endif

namespace vdn {

namespace {

struct LibraryCloser {
  // Deleter for the unique_ptr that owns the dlopen handle, so resetting or destroying that
  // pointer closes the library.
  void operator()(void* h) const { ::dlclose(h); }
};

struct LoadedZip {
  std::unique_ptr<void, LibraryCloser> library;
  ZipApi api{};
  std::string why;
};

template <class F>
bool bind(void* library, F& f, const char* name, std::string& why) {
  // dlsym gives null for an absent name, and the reason then names that function.
  f = reinterpret_cast<F>(::dlsym(library, name));
  if (!f) why = std::string("libzip has no function ") + name;
  return f != nullptr;
}

LoadedZip load() {
  LoadedZip z;
  // The library the program was built with: its functions are those of zip.h.
  void* h = ::dlopen(VDN_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = ::dlerror();
    z.why = std::string("cannot load ") + VDN_LIBZIP_SONAME + (e ? std::string(": ") + e : "");
    return z;
  }
  z.library.reset(h);
  ZipApi& a = z.api;
  // The && chain stops at the first missing function, so why names only that one and the later
  // pointers stay null.
  const bool all =
      bind(h, a.zip_open, "zip_open", z.why) && bind(h, a.zip_discard, "zip_discard", z.why) &&
      bind(h, a.zip_close, "zip_close", z.why) &&
      bind(h, a.zip_get_num_entries, "zip_get_num_entries", z.why) &&
      bind(h, a.zip_get_name, "zip_get_name", z.why) &&
      bind(h, a.zip_name_locate, "zip_name_locate", z.why) &&
      bind(h, a.zip_set_default_password, "zip_set_default_password", z.why) &&
      bind(h, a.zip_stat_init, "zip_stat_init", z.why) &&
      bind(h, a.zip_stat_index, "zip_stat_index", z.why) &&
      bind(h, a.zip_fopen_index, "zip_fopen_index", z.why) &&
      bind(h, a.zip_fread, "zip_fread", z.why) && bind(h, a.zip_fclose, "zip_fclose", z.why) &&
      bind(h, a.zip_get_error, "zip_get_error", z.why) &&
      bind(h, a.zip_file_get_error, "zip_file_get_error", z.why) &&
      bind(h, a.zip_error_code_zip, "zip_error_code_zip", z.why) &&
      bind(h, a.zip_error_init_with_code, "zip_error_init_with_code", z.why) &&
      bind(h, a.zip_error_strerror, "zip_error_strerror", z.why) &&
      bind(h, a.zip_error_fini, "zip_error_fini", z.why) &&
      bind(h, a.zip_source_file, "zip_source_file", z.why) &&
      bind(h, a.zip_source_free, "zip_source_free", z.why) &&
      bind(h, a.zip_file_add, "zip_file_add", z.why) &&
      bind(h, a.zip_set_file_compression, "zip_set_file_compression", z.why) &&
      bind(h, a.zip_file_set_encryption, "zip_file_set_encryption", z.why);
  // A missing function closes the library again, so zipApi treats a partly filled table as a
  // failed load.
  if (!all) z.library.reset();
  return z;
}

}  // namespace

const ZipApi* zipApi(std::string& why) {
  // Loaded once; the library stays until this one is unloaded.
  static const LoadedZip z = load();
  // A failed load is not retried; every later call gets the same reason.
  if (!z.library) {
    why = z.why;
    return nullptr;
  }
  return &z.api;
}

}  // namespace vdn
