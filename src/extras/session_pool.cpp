#include "extras/session_pool.h"

#include "platform/threads.h"

namespace extras {

namespace {

// Gives a borrowed session back when the forwarded operation ends, however it ends.
class Borrow {
 public:
  Borrow(SessionPool& pool, const std::string& signature) : pool_(pool), session_(pool.borrow(signature)) {}
  ~Borrow() { pool_.give_back(session_); }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  db::Session& operator*() const { return *session_; }
  db::Session* operator->() const { return session_; }

 private:
  SessionPool& pool_;
  db::Session* session_;
};

// The connection values of the session at `index`: the pool's, with its number in the
// application name.
db::ConnectParams numbered(db::ConnectParams params, std::size_t index) {
  params.application += "_" + std::to_string(index + 1);
  return params;
}

}  // namespace

SessionPool::SessionPool(int max_sessions) {
  const int count = max_sessions > 0 ? max_sessions : 1;
  slots_.resize(static_cast<std::size_t>(count));
  for (Slot& slot : slots_) slot.session = std::make_unique<db::Session>();
}

SessionPool::~SessionPool() = default;

void SessionPool::set_driver(const std::string& driver) {
  for (Slot& slot : slots_) slot.session->set_driver(driver);
}

void SessionPool::open(const db::ConnectParams& params) {
  params_ = params;
  close();
  slots_.front().session->open(numbered(params_, 0));
}

void SessionPool::close() noexcept {
  for (Slot& slot : slots_) slot.session->close();
}

void SessionPool::set_use(std::size_t index, std::uint64_t thread, const std::string& signature) {
  Slot& slot = slots_[index];
  if (!slot.session->is_open()) {
    try {
      slot.session->open(numbered(params_, index));
    } catch (const db::SessionOpenError&) {
      throw db::DatabaseError("Connection to database lost (MultiThreadSQL).", 10005, 255, 16);
    }
  }
  ++slot.in_use;
  slot.owner_thread = thread;
  slot.session->set_signature(signature);
}

SessionPool::Slot* SessionPool::slot_of(const db::Session* session) {
  for (Slot& slot : slots_)
    if (slot.session.get() == session) return &slot;
  return nullptr;
}

db::Session* SessionPool::borrow(const std::string& signature) {
  const std::uint64_t thread = platform::current_thread_id();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      std::size_t chosen = slots_.size();
      for (std::size_t i = 0; i < slots_.size() && chosen == slots_.size(); ++i) {
        if (slots_[i].owner_thread == thread) chosen = i;
      }
      for (std::size_t i = 0; i < slots_.size() && chosen == slots_.size(); ++i) {
        if (slots_[i].in_use == 0) chosen = i;
      }
      if (chosen < slots_.size()) {
        set_use(chosen, thread, signature);
        return slots_[chosen].session.get();
      }
    }
    platform::sleep_milliseconds(100);
  }
}

void SessionPool::give_back(db::Session* session) noexcept {
  if (!session) return;
  std::lock_guard<std::mutex> lock(lock_);
  Slot* slot = slot_of(session);
  if (!slot) return;
  if (--slot->in_use < 0) slot->in_use = 0;
  if (slot->in_use == 0) {
    slot->owner_thread = 0;
    slot->session->set_signature({});
  }
}

std::unique_ptr<db::Query> SessionPool::borrow_query(const std::string& signature) {
  db::Session* session = borrow(signature);
  try {
    return session->create_query();
  } catch (...) {
    give_back(session);
    throw;
  }
}

void SessionPool::return_query(std::unique_ptr<db::Query>& query) noexcept {
  if (!query) return;
  db::Session* sql = query->session();
  query.reset();
  give_back(sql);
}

void SessionPool::execute_script(std::string_view sql, const std::string& signature) {
  Borrow borrowed(*this, signature);
  extras::execute_script(*borrowed, sql);
}

bool SessionPool::is_empty_table(std::string_view table_name, std::string_view where, const std::string& signature) {
  Borrow borrowed(*this, signature);
  return extras::is_empty_table(*borrowed, table_name, where);
}

bool SessionPool::object_exists(std::string_view object_name, const std::string& signature) {
  Borrow borrowed(*this, signature);
  return extras::object_exists(*borrowed, object_name);
}

int SessionPool::exec_proc(std::string_view proc_name, const std::vector<ProcValue>& values,
                                 const std::string& signature) {
  Borrow borrowed(*this, signature);
  return extras::exec_proc(*borrowed, proc_name, values);
}

int SessionPool::exec_proc_named(std::string_view proc_name, const std::vector<std::string>& names,
                                  const std::vector<ProcValue>& values, const std::string& signature) {
  Borrow borrowed(*this, signature);
  return extras::exec_proc_named(*borrowed, proc_name, names, values);
}

int SessionPool::exec_proc_pairs(std::string_view proc_name, const std::vector<ProcValue>& names_and_values,
                                  const std::string& signature) {
  Borrow borrowed(*this, signature);
  return extras::exec_proc_pairs(*borrowed, proc_name, names_and_values);
}

int SessionPool::select_into(std::string_view select, const std::vector<SelectSlot>& slots,
                            const std::string& signature) {
  Borrow borrowed(*this, signature);
  return extras::select_into(*borrowed, select, slots);
}

int SessionPool::in_use(std::size_t index) {
  std::lock_guard<std::mutex> lock(lock_);
  return slots_.at(index).in_use;
}

}  // namespace extras
