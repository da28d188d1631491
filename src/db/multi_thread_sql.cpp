#include "db/multi_thread_sql.h"

#include "platform/threads.h"

namespace {

// Gives a borrowed session back when the forwarded operation ends, however it ends.
class Borrow {
 public:
  Borrow(TMultiThreadSQL& pool, const std::string& podpis) : pool_(pool), sql_(pool.GetSQL(podpis)) {}
  ~Borrow() { pool_.ReturnSQL(sql_); }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  TSQL& operator*() const { return *sql_; }
  TSQL* operator->() const { return sql_; }

 private:
  TMultiThreadSQL& pool_;
  TSQL* sql_;
};

}  // namespace

TMultiThreadSQL::TMultiThreadSQL(int aMaxPocetSQL) {
  const int count = aMaxPocetSQL > 0 ? aMaxPocetSQL : 1;
  for (int i = 0; i < count; ++i) FList.push_back(std::make_unique<TSQL>(this));
}

TMultiThreadSQL::~TMultiThreadSQL() = default;

void TMultiThreadSQL::SetDriver(const std::string& driver) {
  for (auto& sql : FList) sql->SetDriver(driver);
}

bool TMultiThreadSQL::OpenSQLServer(const std::string& ApplicationName, std::string& ErrMsg,
                                    const std::string& NazevSer, const std::string& NazevDB,
                                    const std::string& UserName, const std::string& Heslo, bool NTAutority) {
  FApplicationName = ApplicationName;
  FNazevSer = NazevSer;
  FNazevDB = NazevDB;
  FUserName = UserName;
  FHeslo = Heslo;
  FNTAutority = NTAutority;
  CloseSQLServer();
  return FList.front()->OpenSQLServer(FApplicationName + "_1", ErrMsg, FNazevSer, FNazevDB, FUserName, FHeslo,
                                      FNTAutority);
}

void TMultiThreadSQL::CloseSQLServer() noexcept {
  for (auto& sql : FList) sql->CloseSQLServer();
}

void TMultiThreadSQL::SetUse(std::size_t index, std::uint64_t thread, const std::string& aPodpis) {
  TSQL& sql = *FList[index];
  if (!sql.IsSQLOpen()) {
    std::string error;
    if (!sql.OpenSQLServer(FApplicationName + "_" + std::to_string(index + 1), error, FNazevSer, FNazevDB,
                           FUserName, FHeslo, FNTAutority)) {
      throw CreateSQLException(10005, "Connection to database lost (MultiThreadSQL).", -1, 16);
    }
  }
  ++sql.FInUse;
  sql.FThreadIDInUse = thread;
  sql.FPodpis = aPodpis;
}

TSQL* TMultiThreadSQL::GetSQL(const std::string& aPodpis) {
  const std::uint64_t thread = platform::CurrentThreadId();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      std::size_t chosen = FList.size();
      for (std::size_t i = 0; i < FList.size() && chosen == FList.size(); ++i) {
        if (FList[i]->FThreadIDInUse == thread) chosen = i;
      }
      for (std::size_t i = 0; i < FList.size() && chosen == FList.size(); ++i) {
        if (FList[i]->FInUse == 0) chosen = i;
      }
      if (chosen < FList.size()) {
        SetUse(chosen, thread, aPodpis);
        return FList[chosen].get();
      }
    }
    platform::SleepMilliseconds(100);
  }
}

void TMultiThreadSQL::ReturnSQL(TSQL* aSQL) noexcept {
  if (!aSQL) return;
  std::lock_guard<std::mutex> lock(FLock);
  if (--aSQL->FInUse < 0) aSQL->FInUse = 0;
  if (aSQL->FInUse == 0) {
    aSQL->FThreadIDInUse = 0;
    aSQL->FPodpis.clear();
  }
}

std::unique_ptr<TSQLQuery> TMultiThreadSQL::CreateQueryX(const std::string& aPodpis) {
  TSQL* sql = GetSQL(aPodpis);
  try {
    return sql->CreateQuery();
  } catch (...) {
    ReturnSQL(sql);
    throw;
  }
}

void TMultiThreadSQL::DestroyQuery(std::unique_ptr<TSQLQuery>& aQ) noexcept {
  if (!aQ) return;
  TSQL* sql = aQ->Session();
  aQ.reset();
  ReturnSQL(sql);
}

void TMultiThreadSQL::ExecSQL(std::string_view S, const std::string& aPodpis) {
  Borrow sql(*this, aPodpis);
  sql->ExecSQL(S);
}

bool TMultiThreadSQL::IsEmptyTab(std::string_view tabName, std::string_view where, const std::string& aPodpis) {
  Borrow sql(*this, aPodpis);
  return sql->IsEmptyTab(tabName, where);
}

bool TMultiThreadSQL::ExistSQLObject(std::string_view What, const std::string& aPodpis) {
  Borrow sql(*this, aPodpis);
  return sql->ExistSQLObject(What);
}

int TMultiThreadSQL::ExecProcSQL(std::string_view procName, const std::vector<ProcValue>& Values,
                                 const std::string& aPodpis) {
  Borrow sql(*this, aPodpis);
  return sql->ExecProcSQL(procName, Values);
}

int TMultiThreadSQL::ExecProcSQL2(std::string_view procName, const std::vector<std::string>& Par,
                                  const std::vector<ProcValue>& Values, const std::string& aPodpis) {
  Borrow sql(*this, aPodpis);
  return sql->ExecProcSQL2(procName, Par, Values);
}

int TMultiThreadSQL::ExecProcSQL3(std::string_view procName, const std::vector<ProcValue>& ParAndValue,
                                  const std::string& aPodpis) {
  Borrow sql(*this, aPodpis);
  return sql->ExecProcSQL3(procName, ParAndValue);
}

int TMultiThreadSQL::SELECT(std::string_view aSelect, const std::vector<SelectSlot>& aValues,
                            const std::string& aPodpis) {
  Borrow sql(*this, aPodpis);
  return sql->SELECT(aSelect, aValues);
}

int TMultiThreadSQL::InUse(std::size_t index) {
  std::lock_guard<std::mutex> lock(FLock);
  return FList.at(index)->FInUse;
}
