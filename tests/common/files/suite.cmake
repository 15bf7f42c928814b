tw_add_test_suite(test_common_files common/files twfiles)
