#pragma once
// The kinds of value a failure boundary is tried against: a standard exception, one of the program's own, one of the
// SQL library's, an int, a bare text and a type that derives from nothing. A test that includes this names
// "db/sql.h" among its own includes, so that it links the SQL library.

#include "db/sql.h"

#include <QString>
#include <QTest>

#include <SQLiteCpp/Exception.h>

#include <stdexcept>

namespace thrown {

// A thrown value of a type that derives from nothing.
struct Oddity {
    int code = 7;
};

// Throws the kind named in the table of add_kinds().
[[noreturn]] inline void throw_kind(const QString &kind)
{
    if (kind == QLatin1String("standard")) {
        throw std::runtime_error("the disk is full");
    }
    if (kind == QLatin1String("program")) {
        throw DbError("no connection to the database");
    }
    if (kind == QLatin1String("sqlite")) {
        throw SQLite::Exception("database is locked", 5);
    }
    if (kind == QLatin1String("int")) {
        throw 42;
    }
    if (kind == QLatin1String("text")) {
        throw "a bare text";
    }
    throw Oddity{};
}

// The columns "kind" (for throw_kind) and "what" (what the boundary's log line says after the operation's own
// words), one row per kind.
inline void add_kinds()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("what");
    QTest::newRow("std::runtime_error") << "standard"
                                        << "the disk is full";
    QTest::newRow("DbError") << "program"
                             << "no connection to the database";
    QTest::newRow("SQLite::Exception") << "sqlite"
                                       << "database is locked";
    QTest::newRow("int") << "int"
                         << "unknown failure";
    QTest::newRow("string literal") << "text"
                                    << "unknown failure";
    QTest::newRow("struct") << "struct"
                            << "unknown failure";
}

} // namespace thrown
