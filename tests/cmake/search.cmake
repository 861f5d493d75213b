# The search: the bulk search tool, the comparison of the builds and the
# quiescence benchmark.
vesk_add_tool(vesk-search tools/vesk_search.cpp)
vesk_add_tool(search-bench bench/search_bench.cpp)
foreach(variant IN LISTS VESK_VARIANTS)
  target_compile_definitions(search-bench-${variant} PRIVATE VESK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
endforeach()

set(search_tools ${VESK_VARIANTS})
list(TRANSFORM search_tools REPLACE "(.+)" "$<TARGET_FILE:vesk-search-\\1>")
add_test(NAME quiescence_builds_agree
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/builds_agree.sh
                 ${CMAKE_CURRENT_SOURCE_DIR}/data/game_positions.txt 0 ${search_tools})

# The benchmark still runs (one round; its figures are read by hand).
add_test(NAME search_bench_runs COMMAND search-bench-x64 1)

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
