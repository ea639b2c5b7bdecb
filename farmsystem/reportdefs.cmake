# The report model: the enumerations, constants, section records and the plan interface that
# the farm-system report definitions, the designer and the results side share. Its own small
# library so that reports/ can take it without the farm-system objects.
add_library(vdn_reportdefs STATIC ${CMAKE_CURRENT_SOURCE_DIR}/defs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/defs.h ${CMAKE_CURRENT_SOURCE_DIR}/reportplan.h)
target_include_directories(vdn_reportdefs PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vdn_reportdefs PUBLIC vdn_core_util)

# Issues, analyses and report definitions (added to vdn_farmsystem).
target_sources(vdn_farmsystem PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/greport.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gissue.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ganalysis.cpp)
target_link_libraries(vdn_farmsystem PUBLIC vdn_reportdefs)

foreach(t greport issue)
  vdn_test(test_fs_${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_${t}.cpp LIBS vdn_farmsystem)
endforeach()
