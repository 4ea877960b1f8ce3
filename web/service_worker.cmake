# Writes SITE/service-worker.js from TEMPLATE: the list of the site's files (every file of the
# folder but the service worker itself) and the site's version, a digest of their names and
# content, which names the cache.
#
#   cmake -DSITE=folder -DTEMPLATE=service-worker.js.in -P service_worker.cmake
set(worker service-worker.js)
file(GLOB names LIST_DIRECTORIES false RELATIVE ${SITE} ${SITE}/*)
list(SORT names)
set(manifest "")
set(files "")
foreach(name IN LISTS names)
  if(name STREQUAL worker OR name MATCHES "^\\.")
    continue()
  endif()
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND manifest "${name} ${digest}\n")
  list(APPEND files "'${name}'")
endforeach()
string(SHA256 version "${manifest}")
string(SUBSTRING ${version} 0 16 version)
set(GLOUTO_SITE_VERSION "glouto-${version}")
list(JOIN files ", " GLOUTO_SITE_FILES)
configure_file(${TEMPLATE} ${SITE}/${worker} @ONLY)
