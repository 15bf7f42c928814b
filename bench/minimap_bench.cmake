target_link_libraries(${name} PRIVATE twminimapicons twtestminimap twdds twtestdds)
