# Fails when a file of a layer above db/ (work/, main/, extras/ under SOURCE_DIR) names the
# ODBC layer: its types have db:: names (db/database_error.h, db/query.h, db/session.h), so
# ODBC stays inside db/.
file(GLOB_RECURSE files ${SOURCE_DIR}/work/* ${SOURCE_DIR}/main/* ${SOURCE_DIR}/extras/*)
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "odbc::|\"db/odbc/")
  foreach(line IN LISTS lines)
    message(SEND_ERROR "${file} names the ODBC layer: ${line}")
  endforeach()
endforeach()
