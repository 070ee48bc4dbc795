// Owning wrappers of the engine's client API: attachments, transactions and
// prepared single-row queries. Every engine error becomes a Failure carrying
// the engine's own message.
#pragma once

#include "support/Failure.h"

#include <ibase.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sqlcheck {

// An error the engine reported: what was being done and the engine's own
// message, also on its own.
class EngineError : public Failure {
public:
    EngineError(const std::string& what, std::string message)
        : Failure(what + ": " + message), message_(std::move(message))
    {
    }
    const std::string& engineMessage() const { return message_; }

private:
    std::string message_;
};

// A bound query parameter.
using Param = std::variant<int32_t, double, std::string_view>;

// The one column of a fetched row.
struct Cell {
    bool null = true;
    std::variant<std::monostate, int32_t, double, std::string, ISC_TIMESTAMP> value;
};

class Attachment {
public:
    static Attachment create(const std::string& path);
    static Attachment attach(const std::string& path);
    Attachment(Attachment&& other) noexcept;
    Attachment& operator=(Attachment&&) = delete;
    ~Attachment(); // detaches

    void drop();   // drops the database; the attachment ends with it
    isc_db_handle* handle() { return &handle_; }

private:
    Attachment() = default;
    isc_db_handle handle_ = 0;
};

class Transaction {
public:
    explicit Transaction(Attachment& attachment);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction(); // rolls back what was not committed

    void commit();
    isc_tr_handle* handle() { return &handle_; }

private:
    isc_tr_handle handle_ = 0;
};

// Runs one statement that returns nothing (declarations).
void executeImmediate(Attachment& attachment, Transaction& transaction, const std::string& sql);

// A prepared query with one output column, run any number of times.
class Statement {
public:
    Statement(Attachment& attachment, Transaction& transaction, const std::string& sql);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement(); // frees the statement

    // Executes with the parameters in order and fetches the first row.
    Cell fetchOne(Transaction& transaction, const std::vector<Param>& params);

private:
    isc_stmt_handle handle_ = 0;
    std::vector<char> output_;   // XSQLDA of one column
    std::vector<char> data_;     // its value buffer
    short indicator_ = 0;
};

} // namespace sqlcheck
