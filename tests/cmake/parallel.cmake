# The engine with several processes, through its pipes: legal moves and mates,
# the node count of all processes, a long run of short searches, restarts,
# the ways the engine and its children end, and one process against an engine
# that never had a child. Each group is its own test so that they run in
# parallel; all of them skip on a machine with one processor.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
if(VESK_SANITIZE)
  set(VESK_PARALLEL_ENV VESK_PROTOCOL_TIME_SCALE=3)
else()
  set(VESK_PARALLEL_ENV VESK_PROTOCOL_TIME_SCALE=1)
endif()

# Where the processes' time goes during a search, watched from outside
# through the shared block (tests/bench/parallel_profile.py drives it), and
# whether every lock is at rest between searches.
vesk_add_tool(vesk-parallel-probe tools/vesk_parallel_probe.cpp)

# The probe reads the shared block of an engine of the same build.
function(vesk_parallel_test name variant)
  add_test(NAME ${name} COMMAND ${VESK_SANITIZER_LOGS} ${Python3_EXECUTABLE}
                                ${CMAKE_CURRENT_SOURCE_DIR}/protocol/parallel_tests.py
                                $<TARGET_FILE:vesk-${variant}> ${ARGN})
  # Up to 8 processes search at once: CTest keeps that many processors for it,
  # so that a parent pinned to its processor is not starved by other tests.
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 PROCESSORS 8 ENVIRONMENT
                       "${VESK_PARALLEL_ENV};VESK_PARALLEL_PROBE=$<TARGET_FILE:vesk-parallel-probe-${variant}>")
endfunction()

foreach(group legal_and_mates nodes_of_all_processes many_short_searches restarts ends child_start_fails one_process)
  vesk_parallel_test(parallel_${group} x64-popcnt ${group})
endforeach()
# The 32-bit build shares the same block with its own layout and atomics.
if("x86" IN_LIST VESK_VARIANTS)
  vesk_parallel_test(parallel_x86 x86 legal_and_mates many_short_searches restarts)
endif()
