# farm-system library objects, enterprise classes, folders and library files.
add_library(vdn_farmsystem STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/gobject.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/treepsr.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sfo_type.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gmulticlass.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gobjectclass.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gfactory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gfolder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/glibrary.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gpaddock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gsoil.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gpasture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gstockrate.cpp)
target_include_directories(vdn_farmsystem PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vdn_farmsystem PUBLIC vdn_core_values vdn_core_util vdn_farmparams
  ZLIB::ZLIB)

foreach(t gobject libfile enterprise folder objects)
  vdn_test(test_fs_${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_${t}.cpp LIBS vdn_farmsystem)
endforeach()

vdn_fuzz(fuzz_library SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_library.cpp LIBS vdn_farmsystem)
vdn_bench(bench_library SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_library.cpp
  LIBS vdn_farmsystem ZLIB::ZLIB)

# The weather, property and livestock objects and their rules.
include(${CMAKE_CURRENT_SOURCE_DIR}/livestock.cmake)
# Supplements, the feeding, hay-cutting and shearing rules, costs and prices.
include(${CMAKE_CURRENT_SOURCE_DIR}/supplements.cmake)
# Issues, analyses and report definitions.
include(${CMAKE_CURRENT_SOURCE_DIR}/reportdefs.cmake)
