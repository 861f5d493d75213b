# The engine through its pipes, as GUIs and match managers drive it: protocol
# groups, the builds against each other, and short real games refereed with
# stockfish as the judge of legality. Each is its own test so that they run in
# parallel.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(VESK_PROTOCOL_DIR ${CMAKE_CURRENT_SOURCE_DIR}/protocol)
if(VESK_SANITIZE)
  set(VESK_PROTOCOL_ENV VESK_PROTOCOL_TIME_SCALE=3)
else()
  set(VESK_PROTOCOL_ENV VESK_PROTOCOL_TIME_SCALE=1)
endif()

function(vesk_protocol_test name)
  add_test(NAME ${name} COMMAND ${VESK_SANITIZER_LOGS} ${Python3_EXECUTABLE} ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300
                       ENVIRONMENT ${VESK_PROTOCOL_ENV})
endfunction()

set(VESK_PROTOCOL_GROUPS uci isready position go_depth go_clock infinite_ponder during_search options currmove
    nodes_mate_searchmoves multipv special_positions bad_input epd exit_codes threads bursts)
foreach(group IN LISTS VESK_PROTOCOL_GROUPS)
  vesk_protocol_test(protocol_${group} ${VESK_PROTOCOL_DIR}/protocol_tests.py
                     $<TARGET_FILE:vesk-x64-popcnt> ${group})
endforeach()
# The other builds: their name, their reply and their ways out.
foreach(variant IN LISTS VESK_VARIANTS)
  if(NOT variant STREQUAL "x64-popcnt")
    vesk_protocol_test(protocol_uci_exit_${variant} ${VESK_PROTOCOL_DIR}/protocol_tests.py
                       $<TARGET_FILE:vesk-${variant}> uci exit_codes)
  endif()
endforeach()

set(VESK_PROTOCOL_ENGINES "")
foreach(variant IN LISTS VESK_VARIANTS)
  list(APPEND VESK_PROTOCOL_ENGINES $<TARGET_FILE:vesk-${variant}>)
endforeach()
vesk_protocol_test(protocol_builds_agree ${VESK_PROTOCOL_DIR}/builds_agree.py 10 ${VESK_PROTOCOL_ENGINES})

# Games: opponent, opening, the engine's colour, clock and increment in ms
# [, ply limit, "ponder": the engine ponders on the opponent's time, "moves=N":
# N moves to each time control, "threads=N": N processes]. No increment:
# sudden death.
set(VESK_GAMES
    "stockfish:1|0|white|10000|100"
    "stockfish:3|1|black|10000|100"
    "toga2|2|white|3000|50"
    "glaurung|3|black|3000|50"
    "stockfish:2|4|black|10000|100|160|ponder"
    "toga2|5|black|2500|0|160|moves=10"
    "glaurung|0|white|5000|0"
    "glaurung|1|black|5000|50|160|threads=3")
if(VESK_SANITIZE)
  set(VESK_GAMES "stockfish:1|4|white|20000|200")
endif()
set(game_number 0)
foreach(game IN LISTS VESK_GAMES)
  string(REPLACE "|" ";" args "${game}")
  math(EXPR game_number "${game_number} + 1")
  vesk_protocol_test(protocol_game_${game_number} ${VESK_PROTOCOL_DIR}/game_referee.py
                     $<TARGET_FILE:vesk-x64-popcnt> ${args})
endforeach()

# Cases the engine does not pass yet (disabled; by hand:
# python3 tests/protocol/protocol_tests.py build/release/vesk-x64-popcnt pending).
vesk_protocol_test(protocol_pending ${VESK_PROTOCOL_DIR}/protocol_tests.py
                   $<TARGET_FILE:vesk-x64-popcnt> pending)
set_tests_properties(protocol_pending PROPERTIES DISABLED TRUE)

# A game with several processes under the sanitizers.
if(VESK_SANITIZE)
  vesk_protocol_test(protocol_game_parallel ${VESK_PROTOCOL_DIR}/game_referee.py
                     $<TARGET_FILE:vesk-x64-popcnt> glaurung 1 black 20000 200 120 threads=2)
endif()

# What a search answers: roots that repeat the game, "go mate", the closing
# line, infinite and ponder searches with nothing to search, "epd" after
# "go searchmoves", the "CPUTime" clock.
set(VESK_SEARCH_ANSWER_GROUPS repeated_roots repeated_root_in_game go_mate closing_line held_answers
    epd_after_searchmoves cputime)
foreach(group IN LISTS VESK_SEARCH_ANSWER_GROUPS)
  vesk_protocol_test(search_answer_${group} ${VESK_PROTOCOL_DIR}/search_answer_tests.py
                     $<TARGET_FILE:vesk-x64-popcnt> ${group})
endforeach()
