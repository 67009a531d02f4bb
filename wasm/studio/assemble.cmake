# SPDX-License-Identifier: MIT
# The static page from the server's: no token (nothing to guard: the page
# answers itself), and the module's name in the calvix-module marker.
file(READ ${WEB}/index.html page)
string(REPLACE "?token=@TOKEN@" "" page "${page}")
string(REPLACE "content=\"@TOKEN@\"" "content=\"\"" page "${page}")
string(REPLACE "<meta name=\"calvix-module\" content=\"\">" "<meta name=\"calvix-module\" content=\"calvix-studio.js\">" page "${page}")
if(NOT page MATCHES "calvix-studio.js" OR page MATCHES "@TOKEN@")
  message(FATAL_ERROR "index.html: the token or the calvix-module marker is not where it was")
endif()
file(WRITE ${OUT}/index.html "${page}")
foreach(f studio.js studio.css help.html)
  configure_file(${WEB}/${f} ${OUT}/${f} COPYONLY)
endforeach()
