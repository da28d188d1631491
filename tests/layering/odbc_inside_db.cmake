# Fails when a file under work/ or main/ (SOURCE_DIR) names the ODBC layer: its types have
# db:: names (db/database_error.h, db/query.h, db/session.h), so ODBC stays inside db/.
file(GLOB_RECURSE files ${SOURCE_DIR}/work/* ${SOURCE_DIR}/main/*)
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "odbc::|\"db/odbc/")
  foreach(line IN LISTS lines)
    message(SEND_ERROR "${file} names the ODBC layer: ${line}")
  endforeach()
endforeach()
