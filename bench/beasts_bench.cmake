target_link_libraries(${name} PRIVATE twtestbeasts twbeasts)
target_link_libraries(${name} PRIVATE twbeastsui)
