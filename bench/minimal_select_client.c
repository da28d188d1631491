/* The least a client of the FreeTDS driver does for one request, the floor of quelvo's cost
 * per request (bench/request.sh): a C program that loads the driver's library itself (no
 * driver manager, as quelvo calls FreeTDS), logs in, runs one SELECT and writes its rows as
 * ";"-separated text. Nothing more: no settings file, no checks, no result line. Public ODBC
 * API only.
 *
 *   minimal_select_client DRIVER_LIBRARY "<connection string>" "<SELECT>"
 *   minimal_select_client DRIVER_LIBRARY "<connection string>" @FILE
 *
 * With @FILE it sends the batches of FILE instead, each ended by a line "go" (as
 * bench/bsqldb_script.py writes them), one after another, and writes the rows of every result.
 */
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The driver's function of the ODBC function f's name and type. */
#define DRIVER_FUNCTION(f) __typeof__(f)* call_##f
#define LOAD(f) call_##f = (__typeof__(f)*)dlsym(driver, #f)

static DRIVER_FUNCTION(SQLAllocHandle);
static DRIVER_FUNCTION(SQLSetEnvAttr);
static DRIVER_FUNCTION(SQLDriverConnect);
static DRIVER_FUNCTION(SQLExecDirect);
static DRIVER_FUNCTION(SQLNumResultCols);
static DRIVER_FUNCTION(SQLFetch);
static DRIVER_FUNCTION(SQLGetData);
static DRIVER_FUNCTION(SQLMoreResults);
static DRIVER_FUNCTION(SQLFreeHandle);
static DRIVER_FUNCTION(SQLDisconnect);

/* Runs one batch and writes the rows of each of its results; 0 when it failed. */
static int run(SQLHSTMT stmt, char* text, SQLINTEGER length) {
  SQLRETURN rc = call_SQLExecDirect(stmt, (SQLCHAR*)text, length);
  for (; rc != SQL_NO_DATA; rc = call_SQLMoreResults(stmt)) {
    if (!SQL_SUCCEEDED(rc)) return 0;
    SQLSMALLINT columns = 0;
    call_SQLNumResultCols(stmt, &columns);
    while (columns > 0 && SQL_SUCCEEDED(call_SQLFetch(stmt))) {
      for (SQLUSMALLINT c = 1; c <= (SQLUSMALLINT)columns; ++c) {
        char value[4096];
        SQLLEN got = 0;
        if (!SQL_SUCCEEDED(call_SQLGetData(stmt, c, SQL_C_CHAR, value, sizeof value, &got)) || got == SQL_NULL_DATA)
          value[0] = '\0';
        fputs(value, stdout);
        fputc(c < columns ? ';' : '\n', stdout);
      }
    }
  }
  return 1;
}

/* The whole of FILE, ended by a zero byte; NULL when it cannot be read. */
static char* read_file(const char* name) {
  FILE* f = fopen(name, "rb");
  if (f == NULL) return NULL;
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* text = malloc((size_t)size + 1);
  if (text != NULL && fread(text, 1, (size_t)size, f) == (size_t)size) {
    text[size] = '\0';
  } else {
    free(text);
    text = NULL;
  }
  fclose(f);
  return text;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s DRIVER_LIBRARY CONNECTION_STRING SELECT|@FILE\n", argv[0]);
    return 2;
  }
  /* As a driver manager loads a driver. */
  void* driver = dlopen(argv[1], RTLD_LAZY | RTLD_LOCAL);
  if (driver == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  LOAD(SQLAllocHandle);
  LOAD(SQLSetEnvAttr);
  LOAD(SQLDriverConnect);
  LOAD(SQLExecDirect);
  LOAD(SQLNumResultCols);
  LOAD(SQLFetch);
  LOAD(SQLGetData);
  LOAD(SQLMoreResults);
  LOAD(SQLFreeHandle);
  LOAD(SQLDisconnect);

  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  call_SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  call_SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  call_SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(call_SQLDriverConnect(dbc, NULL, (SQLCHAR*)argv[2], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT))) {
    fprintf(stderr, "login failed\n");
    return 1;
  }
  call_SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  int ok = 1;
  if (argv[3][0] != '@') {
    ok = run(stmt, argv[3], SQL_NTS);
  } else {
    char* batches = read_file(argv[3] + 1);
    if (batches == NULL) {
      fprintf(stderr, "cannot read %s\n", argv[3] + 1);
      return 1;
    }
    for (char* batch = batches; ok && *batch != '\0';) {
      char* end = strstr(batch, "\ngo\n");
      if (end == NULL) end = batch + strlen(batch);
      ok = run(stmt, batch, (SQLINTEGER)(end - batch));
      batch = *end == '\0' ? end : end + 4;
    }
    free(batches);
  }
  if (!ok) {
    fprintf(stderr, "a statement failed\n");
    return 1;
  }
  call_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  call_SQLDisconnect(dbc);
  call_SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  call_SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}
