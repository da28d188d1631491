// Turns a checked syntax tree into flat code for the interpreter: IF, WHILE, BREAK, CONTINUE,
// GOTO, TRY/CATCH and RETURN become jumps; every other statement one Run instruction.
#pragma once

#include "engine/front/ast.h"

namespace erpsim {

// Fills program.code from program.statements. Throws SqlError (compile time) for BREAK or
// CONTINUE outside a loop.
void compile(Program& program);

}  // namespace erpsim
