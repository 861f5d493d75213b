# Mate distances through the pipes, against the Gaviota 3-men tablebase
# (Debian's gaviotatb and libgaviotatb-dev) and stockfish: reported mates are
# never nearer than the true ones, with one process and with four; "go mate"
# with four; the depth and selective depth of the closing line.
find_path(GAVIOTA_INCLUDE_DIR gtb-probe.h)
find_library(GAVIOTA_LIBRARY gaviotatb)
set(VESK_MATE_TABLES /usr/share/gaviotatb/gtb4)
set(VESK_MATE_GROUPS closing_depth)
if(GAVIOTA_INCLUDE_DIR AND GAVIOTA_LIBRARY AND EXISTS ${VESK_MATE_TABLES}/krk.gtb.cp4)
  # The tablebase's distance to mate of FENs, read apart from the engine.
  add_executable(gaviota_dtm tools/gaviota_dtm.cpp)
  target_include_directories(gaviota_dtm PRIVATE ${GAVIOTA_INCLUDE_DIR})
  target_link_libraries(gaviota_dtm PRIVATE ${GAVIOTA_LIBRARY})
  list(APPEND VESK_MATE_GROUPS mate_distances go_mate_threads)
else()
  message(WARNING "Gaviota tablebase (gaviotatb, libgaviotatb-dev) not found: the mate distance tests are left out")
endif()

foreach(group IN LISTS VESK_MATE_GROUPS)
  vesk_protocol_test(mates_${group} ${VESK_PROTOCOL_DIR}/mate_distance_tests.py
                     $<TARGET_FILE:vesk-x64-popcnt> ${group})
  # Four processes search in most cases.
  set_tests_properties(mates_${group} PROPERTIES PROCESSORS 4)
  if(TARGET gaviota_dtm)
    set_property(TEST mates_${group} APPEND PROPERTY ENVIRONMENT
                 VESK_GAVIOTA_DTM=$<TARGET_FILE:gaviota_dtm> VESK_GAVIOTA_TABLES=${VESK_MATE_TABLES})
  endif()
endforeach()
