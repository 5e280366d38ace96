#pragma once
// The twelve months by their Catalan names, as the project hours window offers them whatever the language.

#include <QString>
#include <QStringList>

#include <optional>

// Mesos ("months"): the month by its Catalan name, January (GENER) = 1.
enum class Mesos {
    GENER = 1,
    FEBRER,
    MARÇ,
    ABRIL,
    MAIG,
    JUNY,
    JULIOL,
    AGOST,
    SETEMBRE,
    OCTUBRE,
    NOVEMBRE,
    DESEMBRE,
};

// The member names in value order ("GENER", ..., "DESEMBRE").
const QStringList &mesos_members();
// The names as the month box shows them: first letter upper case, the rest lower case ("Gener", "Març", ...).
QStringList mesos_shown();
// The member of a name given in upper case; none for any other text.
std::optional<Mesos> mes_by_member(const QString &member);
// The month of a text as the month box hands it over: put in upper case, then looked up by member name.
std::optional<Mesos> mes_from_text(const QString &text);
