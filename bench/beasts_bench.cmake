target_link_libraries(${name} PRIVATE twtestbeasts twbeasts)
