# What this configuration leaves out and why, one "what: why" line each in
# <build>/left-out.txt (rewritten by every configure; scripts/build.sh prints it).
set(VELMOR_LEFT_OUT_FILE ${CMAKE_BINARY_DIR}/left-out.txt)
file(WRITE ${VELMOR_LEFT_OUT_FILE} "")

function(velmor_leave_out what why)
  message(STATUS "Left out ${what}: ${why}")
  file(APPEND ${VELMOR_LEFT_OUT_FILE} "${what}: ${why}\n")
endfunction()
