// One audited write: a change to the store and its audit entry, kept together or not at
// all. Every writing function whose change the audit log records runs through here: open
// the store, the caller's validation, BEGIN IMMEDIATE, the change (which writes, reads
// back what it wrote and says which entry goes with it), the entry, COMMIT. Any failure,
// the change's own included, rolls all of it back, and comes back in the caller's family.
#pragma once

#include <expected>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/data_folder_source.h"
#include "base/reply_records.h"
#include "store/audit_log.h"
#include "store/database.h"
#include "store/sqlite.h"
#include "store/try.h"

namespace tv {

// What a change gives back: its result and the audit entry that goes with it; none where
// the log keeps nothing (an update whose before and after snapshots are equal).
template <class T>
struct Audited {
  T result;
  std::optional<AuditLogEntry> entry;
  ActorNaming naming = ActorNaming::IdAndName;
};

template <>
struct Audited<void> {
  std::optional<AuditLogEntry> entry;
  ActorNaming naming = ActorNaming::IdAndName;
};

namespace audited_detail {

// std::expected<Audited<T>, E>, as a change returns it, gives std::expected<T, E>.
template <class R>
struct Outcome;
template <class T, class E>
struct Outcome<std::expected<Audited<T>, E>> {
  using type = std::expected<T, E>;
};

template <class Change, class... Args>
using OutcomeOf = typename Outcome<std::invoke_result_t<Change&, Args...>>::type;

// The checked value of a validation's std::expected (void for a check without one).
template <class Validate>
using Checked = typename std::invoke_result_t<Validate&, Connection&>::value_type;

template <class Change, class V>
struct WriteOutcome {
  using type = OutcomeOf<Change, Connection&, V&>;
};
template <class Change>
struct WriteOutcome<Change, void> {
  using type = OutcomeOf<Change, Connection&>;
};

}  // namespace audited_detail

// Runs `change(db)` (a std::expected<Audited<T>, E>) inside one BEGIN IMMEDIATE
// transaction on `db`, inserts the entry it gives back with `actor` as the actor, and
// commits; answers the change's result. An entry is written only with an actor: run
// without one (nullptr, a staff change with no current operator) the change is made
// alone, in the same transaction.
template <class Change>
audited_detail::OutcomeOf<Change, Connection&> audited_transaction(Connection& db, const CurrentOperator* actor,
                                                                   Change&& change) {
  TV_ASSIGN_OR_RETURN(auto transaction, Transaction::begin(db, Transaction::Mode::Immediate));
  TV_ASSIGN_OR_RETURN(auto changed, change(db));
  if (changed.entry && actor != nullptr) {
    TV_RETURN_IF_ERROR(insert_audit_log(db, *actor, *changed.entry, changed.naming));
  }
  TV_RETURN_IF_ERROR(transaction.commit());
  if constexpr (requires { changed.result; }) {
    return std::move(changed.result);
  } else {
    return {};
  }
}

// Opens the store (its failure first, whatever the input), runs `validate(db)` (a
// std::expected of the checked input, or of void; it may read the store but writes
// nothing), then the change as audited_transaction does: `change(db, checked)`, or
// `change(db)` after a check without a value. The connection is closed on return.
template <class Validate, class Change>
typename audited_detail::WriteOutcome<Change, audited_detail::Checked<Validate>>::type audited_write(
    const DataFolderSource& data, const CurrentOperator* actor, Validate&& validate, Change&& change) {
  TV_ASSIGN_OR_RETURN(auto db, open_database(data));
  if constexpr (std::is_void_v<audited_detail::Checked<Validate>>) {
    TV_RETURN_IF_ERROR(validate(db));
    return audited_transaction(db, actor, change);
  } else {
    TV_ASSIGN_OR_RETURN(auto checked, validate(db));
    return audited_transaction(db, actor, [&](Connection& c) { return change(c, checked); });
  }
}

}  // namespace tv
