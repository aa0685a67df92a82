# Writes a completion script as voltaro-cli prints it: cmake -DCLI=… -DSHELL=bash -DOUT=… -P
execute_process(COMMAND ${CLI} completion ${SHELL} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CLI} completion ${SHELL} failed: ${status}")
endif()
