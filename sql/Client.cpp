#include "sql/Client.h"

#include "support/Failure.h"

#include <cstring>
#include <utility>

namespace sqlcheck {

namespace {

// The engine's message for a failed call, its lines joined by "; ".
std::string engineMessage(const ISC_STATUS* status)
{
    std::string message;
    char line[1024];
    const ISC_STATUS* cursor = status;
    // Each call writes one message line and moves the cursor on to the next; 0 means there are no
    // more.
    while (fb_interpret(line, sizeof line, &cursor) > 0) {
        if (!message.empty())
            message += "; ";
        message += line;
    }
    return message.empty() ? "unknown engine error" : message;
}

class Status {
public:
    ISC_STATUS* get() { return vector_; }
    bool failed() const { return vector_[0] == 1 && vector_[1] != 0; }
    void check(std::string_view what) const
    {
        if (failed())
            throw EngineError(std::string(what), engineMessage(vector_));
    }

private:
    ISC_STATUS_ARRAY vector_{};
};

// User name only: the embedded engine trusts the process and checks no password.
std::string parameterBlock(bool create)
{
    static constexpr char User[] = "SYSDBA";
    std::string dpb{static_cast<char>(isc_dpb_version1)};
    dpb += static_cast<char>(isc_dpb_user_name);
    // The block holds a tag, a length byte and then the bytes. The length is 6 here, without the
    // terminating zero that sizeof counts.
    dpb += static_cast<char>(sizeof User - 1);
    dpb += User;
    if (create) {
        // A scratch database: no synchronous writes, dialect 3.
        dpb += {static_cast<char>(isc_dpb_force_write), 1, 0};
        dpb += {static_cast<char>(isc_dpb_sql_dialect), 1, 3};
    }
    return dpb;
}

// Lays out a zeroed descriptor inside storage, which must outlive the returned pointer and not be
// resized. At least one column is reserved, because XSQLDA already contains one XSQLVAR and the
// length for zero columns would be smaller than the struct.
XSQLDA* descriptor(std::vector<char>& storage, short columns)
{
    storage.assign(XSQLDA_LENGTH(columns < 1 ? 1 : columns), 0);
    auto* sqlda = reinterpret_cast<XSQLDA*>(storage.data());
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = columns < 1 ? 1 : columns;
    return sqlda;
}

} // namespace

Attachment Attachment::create(const std::string& path)
{
    Attachment attachment;
    Status status;
    const std::string dpb = parameterBlock(true);
    isc_create_database(status.get(), 0, path.c_str(), &attachment.handle_, static_cast<short>(dpb.size()),
                        dpb.data(), 0);
    status.check("Cannot create the scratch database " + path);
    return attachment;
}

Attachment Attachment::attach(const std::string& path)
{
    Attachment attachment;
    Status status;
    // The dialect and write mode were set when the database was created, so only the user is
    // passed.
    const std::string dpb = parameterBlock(false);
    isc_attach_database(status.get(), 0, path.c_str(), &attachment.handle_, static_cast<short>(dpb.size()),
                        dpb.data());
    status.check("Cannot attach the scratch database " + path);
    return attachment;
}

// The source is left with handle 0, so its destructor detaches nothing.
Attachment::Attachment(Attachment&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

Attachment::~Attachment()
{
    if (handle_ != 0) {
        Status status;
        isc_detach_database(status.get(), &handle_);
    }
}

void Attachment::drop()
{
    Status status;
    isc_drop_database(status.get(), &handle_);
    status.check("Cannot drop the scratch database");
    // Reached only when the drop succeeded; after a failure the handle is kept for the destructor.
    handle_ = 0;
}

Transaction::Transaction(Attachment& attachment)
{
    Status status;
    isc_start_transaction(status.get(), &handle_, 1, attachment.handle(), 0, nullptr);
    status.check("Cannot start a transaction");
}

Transaction::~Transaction()
{
    if (handle_ != 0) {
        Status status;
        isc_rollback_transaction(status.get(), &handle_);
    }
}

// A successful commit sets the handle to 0, which keeps the destructor from rolling back. After a
// failed one the handle stays and the destructor rolls back.
void Transaction::commit()
{
    Status status;
    isc_commit_transaction(status.get(), &handle_);
    status.check("Cannot commit a transaction");
}

void executeImmediate(Attachment& attachment, Transaction& transaction, const std::string& sql)
{
    Status status;
    isc_dsql_execute_immediate(status.get(), attachment.handle(), transaction.handle(), 0, sql.c_str(),
                               SQL_DIALECT_V6, nullptr);
    status.check(sql);
}

Statement::Statement(Attachment& attachment, Transaction& transaction, const std::string& sql)
{
    Status status;
    isc_dsql_allocate_statement(status.get(), attachment.handle(), &handle_);
    status.check("Cannot allocate a statement");
    XSQLDA* out = descriptor(output_, 1);
    // Preparing also fills the output descriptor: the column's type and length are known from here
    // on, and sqld holds the number of columns the query really has, 0 if it returns none.
    isc_dsql_prepare(status.get(), transaction.handle(), &handle_, 0, sql.c_str(), SQL_DIALECT_V6, out);
    status.check(sql);
    if (out->sqld != 1)
        throw Failure(sql + ": expected one column");
    XSQLVAR& column = out->sqlvar[0];
    // The lowest bit of sqltype only says whether the column may be null.
    const short type = column.sqltype & ~1;
    // For a varying text sqllen counts the characters' bytes but not the length word before them:
    // a length of 10 needs 12 bytes.
    data_.assign(column.sqllen + (type == SQL_VARYING ? sizeof(short) : 0), 0);
    column.sqldata = data_.data();
    column.sqlind = &indicator_;
}

// The moved vectors keep their heap buffers, but the indicator is a member, so its address changes
// with the object. The source's handle becomes 0 and its destructor frees nothing.
Statement::Statement(Statement&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), output_(std::move(other.output_)), data_(std::move(other.data_))
{
    // The descriptor points at the value buffer and the indicator: re-aim it.
    auto* out = reinterpret_cast<XSQLDA*>(output_.data());
    out->sqlvar[0].sqldata = data_.data();
    out->sqlvar[0].sqlind = &indicator_;
}

Statement::~Statement()
{
    if (handle_ != 0) {
        Status status;
        isc_dsql_free_statement(status.get(), &handle_, DSQL_drop);
    }
}

Cell Statement::fetchOne(Transaction& transaction, const std::vector<Param>& params)
{
    std::vector<char> inputStorage;
    XSQLDA* in = descriptor(inputStorage, static_cast<short>(params.size()));
    in->sqld = static_cast<short>(params.size());
    std::vector<std::vector<char>> texts; // varying buffers: a length word, then the bytes
    texts.reserve(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        XSQLVAR& var = in->sqlvar[i];
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string_view>) {
                    std::vector<char>& buffer = texts.emplace_back(sizeof(short) + value.size());
                    const auto length = static_cast<short>(value.size());
                    std::memcpy(buffer.data(), &length, sizeof length);
                    if (!value.empty()) // an empty view may have no storage, which memcpy may not be given
                        std::memcpy(buffer.data() + sizeof length, value.data(), value.size());
                    var.sqltype = SQL_VARYING;
                    var.sqllen = length;
                    var.sqldata = buffer.data();
                } else {
                    var.sqltype = std::is_same_v<T, int32_t> ? SQL_LONG : SQL_DOUBLE;
                    var.sqllen = sizeof value;
                    var.sqldata = const_cast<char*>(reinterpret_cast<const char*>(&value));
                }
            },
            params[i]);
    }

    Status status;
    isc_dsql_execute(status.get(), transaction.handle(), &handle_, SQL_DIALECT_V6, params.empty() ? nullptr : in);
    status.check("Query failed");
    auto* out = reinterpret_cast<XSQLDA*>(output_.data());
    const ISC_STATUS fetched = isc_dsql_fetch(status.get(), &handle_, SQL_DIALECT_V6, out);
    Status closing;
    isc_dsql_free_statement(closing.get(), &handle_, DSQL_close);
    status.check("Query failed");
    if (fetched == 100)
        throw Failure("Query returned no row");
    closing.check("Cannot close a query");

    Cell cell;
    cell.null = indicator_ < 0;
    if (cell.null)
        return cell;
    const XSQLVAR& column = out->sqlvar[0];
    switch (column.sqltype & ~1) {
    case SQL_LONG: {
        int32_t value;
        std::memcpy(&value, data_.data(), sizeof value);
        cell.value = value;
        break;
    }
    case SQL_DOUBLE: {
        double value;
        std::memcpy(&value, data_.data(), sizeof value);
        cell.value = value;
        break;
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP value;
        std::memcpy(&value, data_.data(), sizeof value);
        cell.value = value;
        break;
    }
    case SQL_VARYING: {
        short length;
        std::memcpy(&length, data_.data(), sizeof length);
        cell.value = std::string(data_.data() + sizeof length, static_cast<std::size_t>(length));
        break;
    }
    case SQL_TEXT:
        cell.value = std::string(data_.data(), static_cast<std::size_t>(column.sqllen));
        break;
    default:
        throw Failure("Query returned a column of type " + std::to_string(column.sqltype));
    }
    return cell;
}

} // namespace sqlcheck
