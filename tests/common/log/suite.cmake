tw_add_test_suite(test_common_log common/log twlog)
