#pragma once
// The boxes a data-safety flow shows, handed in by the window that runs it (which shows them modally over itself),
// so that the flows need no widget and tests can answer them.

#include <QString>

#include <functional>

struct Boxes {
    // A yes/no question box; true for yes.
    std::function<bool(const QString &title, const QString &text)> question;
    std::function<void(const QString &title, const QString &text)> information;
    std::function<void(const QString &title, const QString &text)> error;
};
