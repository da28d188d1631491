#include "main/process.h"
#include "platform/command_line.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return app::run_program(platform::command_line_arguments(argc, argv)); }
#else
int main(int argc, char** argv) { return app::run_program(platform::command_line_arguments(argc, argv)); }
#endif
