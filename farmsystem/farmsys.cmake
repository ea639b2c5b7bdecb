# The management policy and the farm system (added to vdn_farmsystem).
target_sources(vdn_farmsystem PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/gmanage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gfarmsystem.cpp)

foreach(t manage farmsystem wholelibrary)
  vdn_test(test_fs_${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_${t}.cpp LIBS vdn_farmsystem)
endforeach()
