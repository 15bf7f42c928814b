target_link_libraries(${name} PRIVATE twdds twtestdds)
