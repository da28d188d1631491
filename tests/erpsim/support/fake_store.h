// A stand-in for erpsim's engine that answers a few fixed batches, so that the protocol
// layer can be tested with real clients on its own. Batches (whole text, blanks around
// ignored):
//   select 1         one int column, one row: 1
//   select types     every column type the protocol knows, a row of values and a row of NULLs
//   select two       two result sets in one batch
//   select many N    N rows of (int, nvarchar); stops early when the client cancels
//   select login     the login, application and host the client sent
//   print info       an INFO message (severity 0), then "select 1"
//   raise error      ERROR 208 at line 3, batch aborted
//   exec proc        a result set inside a procedure, return status 7
//   select bad       a value that does not fit its column
//   engine fails     throws std::runtime_error("disk on fire") from execute_batch
//   use ...          accepted, does nothing
// Anything else gets ERROR 50000 "fake engine: unknown batch".
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"

namespace erpsimtest {

class FakeStore : public erpsim::Store {
 public:
  std::unique_ptr<erpsim::Session> open_session(const erpsim::LoginInfo& login) override;
  std::string database_name() const override { return "ERP"; }
};

}  // namespace erpsimtest
