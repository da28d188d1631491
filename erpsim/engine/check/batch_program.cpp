// A batch's text made into the program the interpreter runs: tokens, syntax tree, checks,
// flat code.

#include "engine/check/batch_program.h"

#include <set>

#include "engine/check/checker.h"
#include "engine/check/compiler.h"
#include "engine/front/grammar.h"

namespace erpsim {

namespace {

// Checks and compiles a batch or a procedure body, and the bodies of the procedures it creates
// (on their own, with their parameters declared).
void prepare(Program& program, std::set<std::string> declared, CodeUnit unit) {
  check_batch(program.statements, std::move(declared), unit);
  compile(program);
  for (const auto& s : program.statements) {
    if (s->kind != Stmt::Kind::CreateProc) continue;
    auto& proc = static_cast<CreateProcStmt&>(*s);
    std::set<std::string> params;
    for (const auto& p : proc.params) params.insert(lower(p.name));
    prepare(*proc.body, std::move(params), CodeUnit::Procedure);
  }
}

}  // namespace

std::shared_ptr<Program> parse_batch(std::string_view sql) {
  auto program = std::make_shared<Program>();
  Parser parser(tokenize(sql));
  program->statements = parser.statements_until_end();
  prepare(*program, {}, CodeUnit::Batch);
  return program;
}

std::shared_ptr<Program> parse_dynamic_sql(std::string_view parameters, std::string_view sql) {
  auto proc = std::make_unique<CreateProcStmt>();
  Parser definitions(tokenize(parameters));
  if (!definitions.at_end()) proc->params = definitions.parameter_definitions();
  definitions.expect_end();
  proc->body = std::make_shared<Program>();
  proc->body->statements = Parser(tokenize(sql)).statements_until_end();
  std::set<std::string> declared;
  for (const auto& p : proc->params) declared.insert(lower(p.name));
  // Dynamic SQL is a batch of its own: a RETURN with a value is refused there too.
  prepare(*proc->body, std::move(declared), CodeUnit::Batch);
  auto program = std::make_shared<Program>();
  program->statements.push_back(std::move(proc));
  return program;
}

}  // namespace erpsim
