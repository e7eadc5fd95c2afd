# Warning flags shared by every target of the project.
add_library(tbm_warnings INTERFACE)
target_compile_options(tbm_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wformat=2)
if(TBMHOLDER_WERROR)
  target_compile_options(tbm_warnings INTERFACE -Werror)
endif()
