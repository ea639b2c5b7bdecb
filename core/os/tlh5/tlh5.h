// TLH5.so: the HDF5 table writer that the results side loads at run time. An instance holds
// one open file and one current group; each table is a fixed-size record per row. Column
// types: 0 a 32-bit little-endian integer, 1 a 64-bit IEEE double, 2 a null-padded string of
// its given size. Results are 0 or more on success and negative on failure.
#pragma once

#include <cstdint>

#define TLH5_EXPORT extern "C" __attribute__((visibility("default")))

using TLH5Instance = std::uintptr_t;

TLH5_EXPORT TLH5Instance CreateH5Interface();
TLH5_EXPORT void DestroyH5Interface(TLH5Instance inst);
TLH5_EXPORT int H5CreateFile(TLH5Instance inst, const char* szFilename);
TLH5_EXPORT int H5CreateGroup(TLH5Instance inst, const char* groupname);
TLH5_EXPORT int H5CreateTable(TLH5Instance inst, const char* tableName, int numFields,
                              const int* fieldsArray, const int* fieldSizes,
                              const char* const* fieldNames);
TLH5_EXPORT int H5WriteRecords(TLH5Instance inst, const char* tableName, int start, int numRecords,
                               const void* data);
TLH5_EXPORT int H5AppendRecords(TLH5Instance inst, const char* tableName, int numRecords,
                                const void* data);
TLH5_EXPORT void H5CloseFile(TLH5Instance inst);
TLH5_EXPORT int H5OpenFile(TLH5Instance inst, const char* szFilename);
TLH5_EXPORT int H5OpenGroup(TLH5Instance inst, const char* groupname);
