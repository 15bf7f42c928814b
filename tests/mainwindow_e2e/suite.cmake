# The main window on the product's wiring against tw_fake_service as a child
# process: a command-line archive, a click on Apply, the package read back.
tw_add_test_suite(test_mainwindow_e2e mainwindow_e2e twappwiring twtestsupport nlohmann_json::nlohmann_json)
if(TARGET test_mainwindow_e2e)
  add_dependencies(test_mainwindow_e2e tw_fake_service)
  target_compile_definitions(test_mainwindow_e2e PRIVATE
    TW_FAKE_SERVICE="$<TARGET_FILE:tw_fake_service>"
    TW_FAKE_SERVICE_SCENARIOS="${CMAKE_SOURCE_DIR}/tests/fake_service/scenarios")
endif()
