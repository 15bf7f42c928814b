file(GLOB TW_TEST_APP_SUPPORT CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../support/app/*.cpp)
add_library(twtestapp STATIC ${TW_TEST_APP_SUPPORT})
target_link_libraries(twtestapp PUBLIC twtestsupport twshell Qt6::Test PRIVATE tw_warnings)
tw_add_test_suite(test_app app twtestapp)
# The process tests start the tool itself.
add_dependencies(test_app tarnwick)
target_compile_definitions(test_app PRIVATE TW_TARNWICK="$<TARGET_FILE:tarnwick>")
