// PRINT, RAISERROR and THROW: the messages and errors a batch raises itself.

#include <algorithm>

#include "engine/values/message_format.h"
#include "engine/run/session.h"
#include "engine/run/session_internal.h"

namespace erpsim {

namespace {

SqlError thrown(SqlError e) {
  e.raised = SqlError::Raised::ByThrow;
  return e;
}

}  // namespace

void SqlSession::send_info(int number, int severity, int state, const std::string& text, const Frame& frame,
                           int line) {
  ServerMessage m;
  m.number = number;
  m.severity = severity;
  m.state = state;
  m.text = text;
  m.procedure = frame.procedure;
  m.line = line;
  sink_->message(m);
}

void SqlSession::run_print(const PrintStmt& s, const Frame& frame) {
  TypeInfo t;
  Value v = evaluate(*s.value, t);
  Value text = convert_value(v, t, varchar_type(0, true));
  send_info(0, 0, 1, std::holds_alternative<std::monostate>(text) ? "" : std::get<std::string>(text), frame, s.line);
}

void SqlSession::run_raiserror(const RaiserrorStmt& s, const Frame& frame) {
  int severity = 16, state = 1;
  const std::string text = raiserror_text(s, severity, state);
  rowcount_ = 0;
  // Severities 19 to 25 are for sysadmin logins WITH LOG; erpsim's login is none.
  if (severity > 18)
    throw SqlError(2754, "Error severity levels greater than 18 can only be specified by members of the sysadmin "
                         "role, using the WITH LOG option.");
  if (severity > 10) {
    SqlError e(50000, text, severity, state);
    e.raised = SqlError::Raised::ByRaiserror;
    throw e;
  }
  send_info(50000, severity, state, text, frame, s.line);
}

void SqlSession::run_throw(const ThrowStmt& s, const Frame& frame) {
  if (s.args.empty()) {
    const Instr* in = current_instr();
    if (!in || in->catch_depth == 0 || !frame.caught)
      throw thrown(SqlError(10704, "To rethrow an error, a THROW statement must be used inside a CATCH block.", 15));
    SqlError e(frame.caught->number, frame.caught->message, frame.caught->severity, frame.caught->state);
    e.line = frame.caught->line;
    e.procedure = frame.caught->procedure;
    e.located = true;
    throw thrown(e);
  }
  TypeInfo t;
  Value n = convert_value(evaluate(*s.args[0], t), t, int_type());
  Value msg = convert_value(evaluate(*s.args[1], t), t, varchar_type(2048, true));
  Value st = convert_value(evaluate(*s.args[2], t), t, TypeInfo{SqlType::TinyInt});
  const auto number = std::holds_alternative<std::int64_t>(n) ? std::get<std::int64_t>(n) : 0;
  if (number < 50000) throw thrown(SqlError(35100, std::string("Error number ") + std::to_string(number) + " in the THROW statement is outside the valid range. Specify an error number in the valid range of 50000 to 2147483647."));
  throw thrown(SqlError(static_cast<int>(number), text_of(msg), 16,
                        std::holds_alternative<std::int64_t>(st) ? static_cast<int>(std::get<std::int64_t>(st)) : 1));
}

std::string SqlSession::raiserror_text(const RaiserrorStmt& s, int& severity, int& state) {
  TypeInfo t;
  Value fmt = evaluate(*s.args[0], t);
  if (!is_string(t.type)) throw unsupported("RAISERROR with a message number", s.line);
  Value sev = convert_value(evaluate(*s.args[1], t), t, int_type());
  Value st = convert_value(evaluate(*s.args[2], t), t, int_type());
  severity = std::holds_alternative<std::int64_t>(sev) ? static_cast<int>(std::get<std::int64_t>(sev)) : 16;
  severity = std::clamp(severity, 0, 25);
  state = std::holds_alternative<std::int64_t>(st) ? static_cast<int>(std::get<std::int64_t>(st)) : 1;
  std::vector<MessageArgument> args;
  for (std::size_t i = 3; i < s.args.size(); ++i) {
    MessageArgument a;
    a.value = evaluate(*s.args[i], a.type);
    args.push_back(std::move(a));
  }
  return format_message(text_of(fmt), args);
}

}  // namespace erpsim
