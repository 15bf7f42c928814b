tw_add_test_suite(test_common_tasks common/tasks twtasks)
