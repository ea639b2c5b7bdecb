# Issues, analyses, report definitions and their enumerations (added to vdn_farmsystem).
target_sources(vdn_farmsystem PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/defs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/greport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gissue.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ganalysis.cpp)

foreach(t greport issue)
  vdn_test(test_fs_${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_${t}.cpp LIBS vdn_farmsystem)
endforeach()
