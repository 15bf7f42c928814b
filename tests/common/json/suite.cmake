tw_add_test_suite(test_common_json common/json twjson nlohmann_json::nlohmann_json)
