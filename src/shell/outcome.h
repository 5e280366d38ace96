#pragma once
// The result of an operation whose failure is an ordinary outcome its caller tells the user about (a file written,
// a file opened, a text parsed): success, or the reason it failed.

#include <QString>

struct Outcome {
    bool ok = false;
    QString error; // why it failed; empty on success

    explicit operator bool() const { return ok; }
    static Outcome success() { return {true, QString()}; }
    static Outcome failure(const QString &why) { return {false, why}; }
};
