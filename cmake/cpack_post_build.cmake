# Run by cpack after it has made its packages. The members of a Debian
# package's ar archive carry the modes of the files cpack made them from,
# which follow the umask of who runs it: each is given 0644, so that the same
# build gives the same package whatever the umask. dpkg reads no member's
# mode.
cmake_policy(VERSION 3.20)

# An ar member's header: name 16 bytes, date 12, owner 6, group 6, mode 8,
# size 10, then "`\n"; its data follows, padded to an even length.
function(agent_members_take_mode_644 archive)
  file(SIZE "${archive}" archive_size)
  set(at 8)
  while(at LESS archive_size)
    file(READ "${archive}" header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${archive}: no ar member at byte ${at}")
    endif()
    math(EXPR mode_at "${at} + 40")
    execute_process(COMMAND printf "%-8s" 100644
      COMMAND dd "of=${archive}" bs=1 seek=${mode_at} conv=notrunc status=none
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${archive}: the mode of the member at byte ${at} could not be written")
    endif()
    math(EXPR at "${at} + 60 + ${size} + ${size} % 2")
  endwhile()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    agent_members_take_mode_644("${package}")
  endif()
endforeach()
