# The sessions are kept as UTF-8 text, for reading; the program reads and
# writes their CP866 bytes, which the system's converter makes.
function(copy_as_cp866 source destination)
  execute_process(COMMAND iconv -f UTF-8 -t CP866 "${source}" OUTPUT_FILE "${destination}"
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()
