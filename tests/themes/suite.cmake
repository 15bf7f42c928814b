tw_add_test_suite(test_themes themes twthemes twtestservice)
target_compile_definitions(test_themes PRIVATE TW_THEME_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
# ZIP archives written by the theme-package tests.
add_library(twtestthemes STATIC ${CMAKE_CURRENT_LIST_DIR}/../support/themes/ZipBuilder.cpp)
target_include_directories(twtestthemes PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(twtestthemes PUBLIC twthemes PRIVATE tw_warnings)
target_link_libraries(test_themes PRIVATE twtestthemes)
