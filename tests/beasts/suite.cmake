tw_add_test_suite(test_beasts beasts twbeasts)
