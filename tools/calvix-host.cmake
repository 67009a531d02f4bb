# calvix-host: the stand-in host as a program. It links the platform and
# loads libcalvix.so at run time, as the host does.
if(TARGET standin AND TARGET calvix)
  add_executable(calvix-host calvix-host.cpp hostcmd.cpp)
  target_link_libraries(calvix-host PRIVATE standin)
  add_dependencies(calvix-host calvix)
endif()
