# The fake game service as a program, for manual runs and window tests.
file(GLOB TW_FAKE_SERVICE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(tw_fake_service ${TW_FAKE_SERVICE_SOURCES})
target_link_libraries(tw_fake_service PRIVATE twtestservice nlohmann_json::nlohmann_json tw_warnings)

# The sample scenarios serve; a member of the wrong type is named and refused.
foreach(scenario apply-basic restore-basic)
  add_test(NAME fake_service.serves_${scenario}
           COMMAND tw_fake_service --scenario ${CMAKE_CURRENT_LIST_DIR}/scenarios/${scenario}.json --lifetime 1)
  set_tests_properties(fake_service.serves_${scenario} PROPERTIES
    PASS_REGULAR_EXPRESSION "^ready service=https://127\\.0\\.0\\.1:[0-9]+/ gateways=https://127\\.0\\.0\\.2:"
    ENVIRONMENT "${TW_TEST_ENV}")
endforeach()
# Exit code 2 and the member named.
add_test(NAME fake_service.names_a_wrong_member
         COMMAND sh -c "out=$($0 --scenario $1 2>&1); rc=$?; echo \"$out\"; [ $rc -eq 2 ] && echo \"$out\" | grep -q \"wrong-member-type.json: member 'Options\\[0\\].Id' must be a string\""
                 $<TARGET_FILE:tw_fake_service> ${CMAKE_CURRENT_LIST_DIR}/testdata/wrong-member-type.json)
set_tests_properties(fake_service.names_a_wrong_member PROPERTIES ENVIRONMENT "${TW_TEST_ENV}")
