// The binding of "TLH5.dll" (TLH5.so here), the HDF5 table writer, loaded at run time from the
// program's folder so that a missing or broken library is reported, not a start-up failure.
#pragma once

#include <cstdint>
#include <string>

#include "core/dynlib.h"

namespace vdn {

using TH5Instance = std::uintptr_t;

class THDFInterface {
 public:
  using CreateInstFn = TH5Instance (*)();
  using DestroyInstFn = void (*)(TH5Instance);
  using FileFn = int (*)(TH5Instance, const char*);
  using CreateTableFn = int (*)(TH5Instance, const char*, int, const int*, const int*,
                                const char* const*);
  using WriteRecordsFn = int (*)(TH5Instance, const char*, int, int, const void*);
  using AppendRecordsFn = int (*)(TH5Instance, const char*, int, const void*);
  using CloseFn = void (*)(TH5Instance);

  // Loads the library from the program's folder.
  THDFInterface();
  // Loads it from the given folder.
  explicit THDFInterface(const std::string& folder);
  ~THDFInterface();
  THDFInterface(const THDFInterface&) = delete;
  THDFInterface& operator=(const THDFInterface&) = delete;

  // False with "Cannot load the library <path>" or "Cannot find the library <path>".
  bool libraryLoaded(std::string& errorMsg) const;
  const std::string& libraryPath() const { return FH5library; }

  CreateInstFn H5CreateInst = nullptr;
  DestroyInstFn H5DestroyInst = nullptr;
  FileFn H5CreateFile = nullptr;
  FileFn H5CreateGroup = nullptr;
  CreateTableFn H5CreateTable = nullptr;
  WriteRecordsFn H5WriteRecords = nullptr;
  AppendRecordsFn H5AppendRecords = nullptr;
  CloseFn H5Close = nullptr;
  FileFn H5OpenFile = nullptr;
  FileFn H5OpenGroup = nullptr;

  TH5Instance FFileInstance = 0;

 private:
  void load(const std::string& folder);

  std::string FH5library;
  DynLib FLib;
};

}  // namespace vdn
