# The engine never stalls and never forgets its game, through its pipes:
# input that arrives during a search in pieces or overlong, restarts between
# "position" and "go", children stopped while they hold a lock, a hang-up,
# the whole engine stopped and resumed.
# Each group is its own test so that they run in parallel.
if(VESK_SANITIZE)
  set(VESK_ROBUSTNESS_ENV VESK_PROTOCOL_TIME_SCALE=3)
else()
  set(VESK_ROBUSTNESS_ENV VESK_PROTOCOL_TIME_SCALE=1)
endif()
foreach(group input_during_search overlong_lines_idle restart_keeps_position stopped_children hangup job_control)
  add_test(NAME robustness_${group}
           COMMAND ${VESK_SANITIZER_LOGS} ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/protocol/robustness_tests.py
                   $<TARGET_FILE:vesk-x64-popcnt> ${group})
  # The groups with several processes skip (77) on a machine with one processor.
  set_tests_properties(robustness_${group} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 ENVIRONMENT
                       "${VESK_ROBUSTNESS_ENV};VESK_PARALLEL_PROBE=$<TARGET_FILE:vesk-parallel-probe-x64-popcnt>")
endforeach()
set_tests_properties(robustness_stopped_children robustness_hangup robustness_job_control PROPERTIES PROCESSORS 4)
