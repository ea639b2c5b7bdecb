# Supplements, feeding, hay-cutting and shearing rules, costs and prices (added to vdn_farmsystem).
target_sources(vdn_farmsystem PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/gsupplement.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gmaintfeed.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gprodfeed.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ghaycut.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gshearing.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gcost.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gprices.cpp)

vdn_test(test_fs_supplements
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_feeding.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_costprices.cpp
  LIBS vdn_farmsystem)
