/*
 * Loads the HDF5 table-writer library at run time and binds its entry points as function pointers.
 * libraryLoaded reports whether that worked and why not, and the destructor releases the writer
 * instance a builder created.
 */
#include "reports/hdfinterface.h"

#include "core/osinterface.h"

namespace vdn {

THDFInterface::THDFInterface() { load(TOSInterface::getAppDir(nullptr)); }

THDFInterface::THDFInterface(const std::string& folder) { load(folder); }

THDFInterface::~THDFInterface() {
  // The function is checked as well, since after a failed load every pointer is null.
  if (FFileInstance != 0 && H5DestroyInst) H5DestroyInst(FFileInstance);
  FFileInstance = 0;
}

void THDFInterface::load(const std::string& folder) {
  FH5library = resolveLibraryPath("TLH5.dll", folder);
  try {
    DynLib lib(FH5library);
    // All ten or none: a library without one of them is not the writer.
    H5CreateInst = lib.function<CreateInstFn>("CreateH5Interface");
    H5DestroyInst = lib.function<DestroyInstFn>("DestroyH5Interface");
    H5CreateFile = lib.function<FileFn>("H5CreateFile");
    H5CreateGroup = lib.function<FileFn>("H5CreateGroup");
    H5CreateTable = lib.function<CreateTableFn>("H5CreateTable");
    H5WriteRecords = lib.function<WriteRecordsFn>("H5WriteRecords");
    H5AppendRecords = lib.function<AppendRecordsFn>("H5AppendRecords");
    H5Close = lib.function<CloseFn>("H5CloseFile");
    H5OpenFile = lib.function<FileFn>("H5OpenFile");
    H5OpenGroup = lib.function<FileFn>("H5OpenGroup");
    // The library is kept only after every lookup has succeeded; on failure lib goes out of scope
    // and FLib stays unloaded.
    FLib = std::move(lib);
  } catch (const DynLibError&) {
    H5CreateInst = nullptr;
    H5DestroyInst = nullptr;
    H5CreateFile = H5CreateGroup = H5OpenFile = H5OpenGroup = nullptr;
    H5CreateTable = nullptr;
    H5WriteRecords = nullptr;
    H5AppendRecords = nullptr;
    H5Close = nullptr;
  }
}

bool THDFInterface::libraryLoaded(std::string& errorMsg) const {
  if (FLib.isLoaded()) {
    errorMsg.clear();
    return true;
  }
  // An existing file that will not load is told apart from one that is absent.
  errorMsg = (TOSInterface::fileExists(FH5library) ? "Cannot load the library "
                                                   : "Cannot find the library ") +
             FH5library;
  return false;
}

}  // namespace vdn
