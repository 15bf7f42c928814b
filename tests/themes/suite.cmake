tw_add_test_suite(test_themes themes twthemes)
target_compile_definitions(test_themes PRIVATE TW_THEME_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
