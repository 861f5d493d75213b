# The search: the bulk search tool and the comparison of the builds.
vesk_add_tool(vesk-search tools/vesk_search.cpp)

# The driver in bulk, and the builds against each other on it.
vesk_add_tool(vesk-iterate tools/vesk_iterate.cpp)
set(iterate_tools "")
foreach(variant IN LISTS VESK_VARIANTS)
  list(APPEND iterate_tools $<TARGET_FILE:vesk-iterate-${variant}>)
endforeach()
add_test(NAME driver_builds_agree
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/search_builds_agree.sh
                 ${CMAKE_CURRENT_SOURCE_DIR}/data/driver_positions.txt 7 ${iterate_tools})
add_test(NAME driver_builds_agree_multipv
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/search_builds_agree.sh
                 ${CMAKE_CURRENT_SOURCE_DIR}/data/driver_positions.txt "4 3" ${iterate_tools})
