# Two builds of the update probe, differing only in their build string, for
# the end-to-end update test of test_service.
foreach(build v1 v2)
  add_executable(tw_update_probe_${build} ${CMAKE_CURRENT_LIST_DIR}/UpdateProbe.cpp)
  target_link_libraries(tw_update_probe_${build} PRIVATE twservice twshell tw_warnings)
  target_compile_definitions(tw_update_probe_${build} PRIVATE TW_PROBE_BUILD="${build}")
  set_target_properties(tw_update_probe_${build} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/update_probe)
endforeach()
add_dependencies(test_service tw_update_probe_v1 tw_update_probe_v2)
target_compile_definitions(test_service PRIVATE
  TW_UPDATE_PROBE_V1="$<TARGET_FILE:tw_update_probe_v1>"
  TW_UPDATE_PROBE_V2="$<TARGET_FILE:tw_update_probe_v2>")
