#include "work/order_import.h"

#include <exception>

#include "platform/stop_request.h"
#include "platform/xml_document.h"
#include "work/commit_doubt.h"
#include "work/order_document.h"

namespace work {

namespace {

ImportOutcome failure(ImportOutcome::Kind kind, std::string message) {
  ImportOutcome outcome;
  outcome.kind = kind;
  outcome.message = std::move(message);
  return outcome;
}

// The import's transaction, from the statement that begins it: rolled back on every way out
// that does not commit it. Where even the rollback fails, or its reply does not come as soon
// as a commit's must, the connection is closed, and the server rolls back what it held.
class ImportTransaction {
 public:
  ImportTransaction(db::Session& session, db::Query& query) : session_(session), query_(query) {}
  ~ImportTransaction() {
    if (open_) roll_back();
  }
  ImportTransaction(const ImportTransaction&) = delete;
  ImportTransaction& operator=(const ImportTransaction&) = delete;

  // The statement that begins it is about to be sent.
  void begins() { open_ = true; }
  void committed() { open_ = false; }
  void roll_back() noexcept {
    open_ = false;
    try {
      query_.close();
      query_.set_text("IF @@TRANCOUNT > 0 ROLLBACK TRAN");
      if (session_.time_limits().reply_seconds == 0) query_.set_timeout(kCommitReplySeconds);
      query_.execute();
    } catch (...) {
      session_.close();
    }
  }

 private:
  db::Session& session_;
  db::Query& query_;
  bool open_ = false;
};

// The commit of the order that `created` reports failed with `lost` before its reply was
// read: the truth is found out on a new connection.
ImportOutcome resolve_commit_doubt(const db::Session& session, const std::optional<CommitEvidence>& evidence,
                                   const OrderMarks& marks, ImportOutcome created, std::string lost,
                                   const ImportObserver& observer) {
  if (observer.commit_in_doubt) observer.commit_in_doubt(lost);
  CommitDoubt doubt;
  if (evidence) {
    doubt = check_commit(session, *evidence);
  } else {
    doubt.check_failure = "the import wrote no row to look for";
  }
  doubt.lost = std::move(lost);
  ImportOutcome outcome = std::move(created);
  switch (doubt.finding) {
    case CommitDoubt::Finding::Committed: break;
    case CommitDoubt::Finding::NotCommitted: outcome = failure(ImportOutcome::Kind::Failed, doubt.lost); break;
    case CommitDoubt::Finding::Unknown:
      outcome.kind = ImportOutcome::Kind::CommitUnknown;
      outcome.kelmar_id = marks.kelmar_id;
      outcome.pairing_mark = marks.pairing_mark.value_or("");
      break;
  }
  outcome.commit_doubt = std::move(doubt);
  return outcome;
}

// The order read from its document, whose tree, many times the file's size, is gone before
// the batch is made.
OrderDocument read_order(platform::XmlDocument document) { return read_order_document(document); }

// What the import needs to know of the order once its document is gone.
struct PreparedImport {
  OrderMarks marks;
  bool earlier_import_checked = false;
  bool new_delivery_place = false;
  bool final_product = false;
};

// Reads the order, asks whether its header was there before, and gives `query` the batch.
PreparedImport prepare_batch(db::Query& query, platform::XmlDocument document, const ImportSettings& settings) {
  const OrderDocument order = read_order(std::move(document));
  PreparedImport prepared;
  prepared.marks = marks_of(order);
  prepared.earlier_import_checked = checks_earlier_import(order, settings);
  prepared.new_delivery_place = !order.delivery_place;
  prepared.final_product = order.final_product.has_value();
  ask_header_there_before(query, prepared.marks);
  // The batch is held once, by the query, in the form it is sent in.
  query.set_text(import_batch(order, settings));
  return prepared;
}

// Commits the order that `created` reports; where the commit's reply is lost, whether it took
// is found out on a new connection.
ImportOutcome commit_import(const db::Session& session, db::Query& query, ImportTransaction& transaction,
                            const PreparedImport& prepared, ImportOutcome created, const ImportObserver& observer) {
  const std::optional<CommitEvidence> evidence = find_commit_evidence(query, prepared.marks, created);
  query.close();
  // The check for an earlier import began the transaction that the batch's nests in.
  query.set_text(prepared.earlier_import_checked ? "COMMIT TRAN\rCOMMIT TRAN" : "COMMIT TRAN");
  if (session.time_limits().reply_seconds == 0) query.set_timeout(kCommitReplySeconds);
  std::string lost;
  try {
    const platform::Activity waiting("waiting for the reply to the order's commit");
    query.execute();
    transaction.committed();
    return created;
  } catch (const db::DatabaseError& e) {
    // An error the server sent back: its reply was read, and the failure is an ordinary one.
    if (e.kind() == db::ErrorKind::Other) throw;
    lost = e.what();
  } catch (const std::exception& e) {
    lost = e.what();
  }
  // Whatever a connection still alive holds of the transaction ends, so that the check
  // sees a settled state.
  transaction.roll_back();
  return resolve_commit_doubt(session, evidence, prepared.marks, std::move(created), std::move(lost), observer);
}

}  // namespace

ImportOutcome import_order(db::Session& session, const std::filesystem::path& document_file,
                           const ImportSettings& settings, ImportEnd end, const ImportObserver& observer) {
  try {
    std::unique_ptr<db::Query> query = session.create_query();
    ImportTransaction transaction(session, *query);
    platform::XmlDocument document = platform::XmlDocument::load(document_file);
    if (end == ImportEnd::RollBack) transaction.begins();
    query->set_text(end == ImportEnd::RollBack ? std::string(kBeginTrial) + side_table_statement()
                                               : side_table_statement());
    query->execute();

    const PreparedImport prepared = prepare_batch(*query, std::move(document), settings);
    // After a lost connection nobody knows how far the batch got: running it again could
    // write the order twice.
    query->set_never_reexecute();
    // A procedure of the ERP may return rows of its own before the status row, or raise an
    // error that the batch goes on after.
    // The transaction the batch opened is committed only for an order whose success row was
    // read: an error before that row may leave it unreadable, and the order must then not stay.
    transaction.begins();
    {
      const platform::Activity waiting("waiting for the import batch's reply");
      query->execute(is_import_status_result);
    }
    ImportOutcome outcome = read_import_status(*query);
    if (outcome.kind != ImportOutcome::Kind::Created || end == ImportEnd::RollBack) {
      transaction.roll_back();
      outcome.new_delivery_place = prepared.new_delivery_place;
      outcome.final_product = prepared.final_product;
      return outcome;
    }
    return commit_import(session, *query, transaction, prepared, std::move(outcome), observer);
  } catch (const db::SessionOpenError&) {
    throw;
  } catch (const DocumentRefused& e) {
    return failure(ImportOutcome::Kind::DocumentRefused, e.what());
  } catch (const platform::XmlDocumentTooLarge& e) {
    return failure(ImportOutcome::Kind::DocumentRefused, e.what());
  } catch (const db::DatabaseError& e) {
    ImportOutcome outcome = failure(ImportOutcome::Kind::Failed, e.what());
    outcome.cause = e.cause();
    return outcome;
  } catch (const std::exception& e) {
    return failure(ImportOutcome::Kind::Failed, e.what());
  }
}

}  // namespace work
