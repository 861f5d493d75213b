# Move generation: the perft tool (one per engine build) and its comparisons.
set(VESK_PERFT_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/vesk_perft.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/perft_walk.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/node_summary.cpp)
vesk_add_tool(vesk-perft ${VESK_PERFT_SOURCES})

# The move generators against stockfish over the common perft positions and
# positions from games (stockfish comes from the Debian package).
add_executable(vesk_movegen_oracle_tests ${CMAKE_CURRENT_SOURCE_DIR}/oracle/movegen_oracle_test.cpp ${VESK_TEST_SUPPORT})
target_include_directories(vesk_movegen_oracle_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(vesk_movegen_oracle_tests PRIVATE VESK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
target_link_libraries(vesk_movegen_oracle_tests PRIVATE vesk_core_x64 GTest::gtest GTest::gtest_main)
add_test(NAME movegen_against_stockfish COMMAND vesk_movegen_oracle_tests)

# vesk-perft's output against stockfish's, and the builds against each other.
set(VESK_PERFT_BUILDS "")
foreach(variant IN LISTS VESK_VARIANTS)
  list(APPEND VESK_PERFT_BUILDS $<TARGET_FILE:vesk-perft-${variant}>)
endforeach()
add_test(NAME perft_tool_against_stockfish_and_builds
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/movegen_perft_tool.sh ${VESK_PERFT_BUILDS})
