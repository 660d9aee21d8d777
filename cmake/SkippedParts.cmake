# The optional parts a configuration leaves out. Each is recorded with lexora_skip_part(PART
# REASON) where it is decided; lexora_write_skipped_parts() then writes them to
# skipped-parts.txt in the build folder, one "PART: REASON" a line, for scripts/test.sh to report.
function(lexora_skip_part part reason)
  message(STATUS "Left out ${part}: ${reason}")
  set_property(GLOBAL APPEND PROPERTY LEXORA_SKIPPED_PARTS "${part}: ${reason}")
endfunction()

function(lexora_write_skipped_parts)
  get_property(parts GLOBAL PROPERTY LEXORA_SKIPPED_PARTS)
  list(JOIN parts "\n" lines)
  if(lines)
    string(APPEND lines "\n")
  endif()
  file(WRITE ${PROJECT_BINARY_DIR}/skipped-parts.txt "${lines}")
endfunction()
