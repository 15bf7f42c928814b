tw_add_test_suite(test_themes themes twthemes)
