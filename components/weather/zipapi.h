// libzip's functions, loaded at their first use: most runs read no archive, and loading the
// library (with the cryptography library it brings) costs each run as much as years of days.
#pragma once

#include <zip.h>

#include <string>

namespace vdn {

struct ZipApi {
  decltype(&::zip_open) zip_open;
  decltype(&::zip_discard) zip_discard;
  decltype(&::zip_close) zip_close;
  decltype(&::zip_get_num_entries) zip_get_num_entries;
  decltype(&::zip_get_name) zip_get_name;
  decltype(&::zip_name_locate) zip_name_locate;
  decltype(&::zip_set_default_password) zip_set_default_password;
  decltype(&::zip_stat_init) zip_stat_init;
  decltype(&::zip_stat_index) zip_stat_index;
  decltype(&::zip_fopen_index) zip_fopen_index;
  decltype(&::zip_fread) zip_fread;
  decltype(&::zip_fclose) zip_fclose;
  decltype(&::zip_get_error) zip_get_error;
  decltype(&::zip_file_get_error) zip_file_get_error;
  decltype(&::zip_error_code_zip) zip_error_code_zip;
  decltype(&::zip_error_init_with_code) zip_error_init_with_code;
  decltype(&::zip_error_strerror) zip_error_strerror;
  decltype(&::zip_error_fini) zip_error_fini;
  decltype(&::zip_source_file) zip_source_file;
  decltype(&::zip_source_free) zip_source_free;
  decltype(&::zip_file_add) zip_file_add;
  decltype(&::zip_set_file_compression) zip_set_file_compression;
  decltype(&::zip_file_set_encryption) zip_file_set_encryption;
};

// The functions, the library loaded at the first call; null, with the reason in why, when it
// cannot be loaded.
const ZipApi* zipApi(std::string& why);

}  // namespace vdn
